/* A fixed-size string buffer. */
#ifndef DEMO_STRBUF_H
#define DEMO_STRBUF_H

struct strbuf {
    char text[256];
    /* Characters before the terminating zero, at most 255 after appends; also the index where the
       next one goes. */
    int length;
};

void strbuf_init(struct strbuf *b);
void strbuf_append(struct strbuf *b, const char *s);
int strbuf_length(const struct strbuf *b);
int strbuf_count(const struct strbuf *b, char c);

#endif
