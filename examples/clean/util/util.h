/*
 * Shares the doubling function's declaration, guarded against repeated inclusion.
 */
#ifndef CLEAN_UTIL_H
#define CLEAN_UTIL_H
int twice(int n);
#endif
