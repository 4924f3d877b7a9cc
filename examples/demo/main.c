/* Entry point of the demo: prints the greeting that the library formats. */
#include "lib/strbuf.h"

int main(void)
{
    struct strbuf greeting;
    strbuf_init(&greeting);
    strbuf_append(&greeting, "hello, ");
    strbuf_append(&greeting, "world");
    return strbuf_length(greeting) == 0;
}
