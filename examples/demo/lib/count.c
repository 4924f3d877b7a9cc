/*
 * Counts matches by length, so the terminating zero is not examined.
 */
#include "strbuf.h"

int strbuf_count(const struct strbuf *b, char c)
{
    int n = 0, i;
    for (i = 0; i < b->length; i++)
        if (b->text[i] == c)
            n++;
    return n;
}
