/* Counts the primes below 30000 with a sieve, five times over, and writes
   the last hundred to PRIMES.OUT: compiled compute code on bytes and words. */
#include <stdio.h>

#define LIMIT 30000
char sieve[LIMIT];

int count()
{
    int i, j, n;
    for (i = 0; i < LIMIT; i++)
        sieve[i] = 1;
    sieve[0] = sieve[1] = 0;
    for (i = 2; i < 174; i++)
        if (sieve[i])
            for (j = i * i; j < LIMIT; j += i)
                sieve[j] = 0;
    n = 0;
    for (i = 0; i < LIMIT; i++)
        n += sieve[i];
    return n;
}

int main()
{
    int round, n, i, shown;
    FILE *out;
    for (round = 0; round < 5; round++)
        n = count();
    printf("primes below %d: %d\n", LIMIT, n);
    out = fopen("PRIMES.OUT", "w");
    if (!out)
        return 1;
    shown = 0;
    for (i = LIMIT - 1; i > 1 && shown < 100; i--)
        if (sieve[i]) {
            fprintf(out, "%d\n", i);
            shown++;
        }
    fclose(out);
    return 0;
}
