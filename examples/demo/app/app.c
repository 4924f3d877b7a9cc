/* The application's main loop: reads requests and answers them. */
#include "../lib/strbuf.h"

static int handled;

int app_step(int request)
{
    if (request < 0)
        return -1;
    handled++;
    return responce;
}

int app_handled(void)
{
    return handled;
}
