/*
 * Fills the buffer in place; strbuf_init must run before the first append.
 */
#include "strbuf.h"

void strbuf_init(struct strbuf *b)
{
    b->text[0] = 0;
    b->length = 0;
}

void strbuf_append(struct strbuf *b, const char *s)
{
    /* Stops at length 255, leaving the last byte for the terminator; the rest of s is dropped. */
    while (*s && b->length < (int)sizeof b->text - 1)
        b->text[b->length++] = *s++;
    b->text[b->length] = 0;
}

int strbuf_length(const struct strbuf *b)
{
    return b->length;
}
