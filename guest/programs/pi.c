/* The first 800 decimals of pi by the spigot of Rabinowitz and Wagon, in
   long arithmetic (the compiler's 32-bit helpers: MUL, DIV and carries). */
#include <stdio.h>

#define DIGITS 800
#define LEN (DIGITS * 10 / 3 + 2)
long a[LEN];

int main()
{
    int i, j, k, nines, predigit, q, shown;
    long x;
    FILE *out;
    out = fopen("PI.OUT", "w");
    if (!out)
        return 1;
    for (j = 0; j < LEN; j++)
        a[j] = 2;
    nines = 0;
    predigit = 0;
    shown = 0;
    for (j = 1; j <= DIGITS + 1; j++) {
        q = 0;
        for (i = LEN; i > 0; i--) {
            /* Long, because a remainder of up to 5334 times 10 gives 53340, more than a 16-bit int
               holds. */
            x = 10L * a[i - 1] + (long)q * i;
            a[i - 1] = x % (2L * i - 1);
            q = (int)(x / (2L * i - 1));
        }
        a[0] = q % 10;
        q = q / 10;
        if (q == 9) {
            /* A later carry can still turn this 9 into a 0, so it is counted, not written. */
            nines++;
        } else if (q == 10) {
            /* The carry reaches the held digits: a 3 followed by two nines goes out as 400, and 0
               is held next. */
            fputc('1' + predigit, out);
            for (k = 0; k < nines; k++)
                fputc('0', out);
            predigit = 0;
            nines = 0;
            shown++;
        } else {
            /* In the first round predigit is still its initial 0, not a computed digit. */
            if (j > 1)
                fputc('0' + predigit, out);
            predigit = q;
            for (k = 0; k < nines; k++)
                fputc('9', out);
            nines = 0;
            shown++;
        }
    }
    fputc('0' + predigit, out);
    fputc('\n', out);
    fclose(out);
    printf("pi: %d groups written\n", shown);
    return 0;
}
