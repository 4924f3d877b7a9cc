/*
 * Prints 42, the result of twice(21), and exits with status 0.
 */
#include <stdio.h>
#include "util/util.h"

int main(void)
{
    printf("%d\n", twice(21));
    return 0;
}
