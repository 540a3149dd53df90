/* A program that does next to nothing once started: packed, its run is the
   stub unpacking it (the help text makes it large enough to matter). */
#include <stdio.h>

#include "helptext.h"

int main(argc, argv) int argc; char **argv;
{
    int i;
    unsigned sum = 0;
    for (i = 0; help[i]; i++)
        sum = sum * 31 + help[i][0];
    printf("hello: %d lines of help, %x\n", i, sum);
    return 0;
}
