/*
 * Doubles an int; the result must fit, since signed overflow is undefined.
 */
#include "util.h"

int twice(int n)
{
    return 2 * n;
}
