/* Turns host names into addresses (a stand-in table). */
struct host {
    const char *name;
    unsigned address;
};

static const struct host table[] = { { "localhost", 0x7f000001u }, { "gateway", 0x0a000001u } };

unsigned resolve(const char *name)
{
    int i;
    for (i = 0; i < 2; i++) {
        const char *a = table[i].name, *b = name;
        /* Stops at the first difference or at the end of a; "local" stops at 'h' against zero, so
           a prefix is no match. */
        while (*a && *a == *b) { a++; b++; }
        if (*a == *b)
            return table[i].addr;
    }
    return 0;
}
