/* An assembler-like workload: reads a source of labels, instructions and
   data lines (SOURCE.ASM, or one it makes itself when there is none), in two
   passes: the first gives every label its address in a hashed symbol table,
   the second encodes each line into bytes, which go to the output file
   TINYASM.BIN, with a listing summary on the screen. The instructions are
   made up; what counts is the work: tokens, hashing, string compares, a
   table of mnemonics and many small functions. */
#include <stdio.h>

#define SYMBOLS 512
#define NAME 16
#define LINE 80

char names[SYMBOLS][NAME];
int values[SYMBOLS];
int used[SYMBOLS];
int symbolCount;
char line[LINE];
char token[LINE];
int pos;
int address;
int errors;
unsigned checksum;
FILE *output;

char *mnemonics[] = {"mov", "add", "sub", "cmp", "jmp", "jz", "jnz", "call",
                     "ret", "push", "pop", "db", "dw", 0};
int sizes[] = {3, 3, 3, 3, 3, 2, 2, 3, 1, 1, 1, 0, 0};

unsigned hash(s) char *s;
{
    unsigned h = 5381;
    while (*s)
        h = h * 33 + *s++;
    return h % SYMBOLS;
}

int same(a, b) char *a; char *b;
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

int lookup(s, define) char *s; int define;
{
    unsigned h = hash(s);
    while (used[h] && !same(names[h], s))
        h = (h + 1) % SYMBOLS;
    if (!used[h] && define) {
        int i;
        for (i = 0; i < NAME - 1 && s[i]; i++)
            names[h][i] = s[i];
        names[h][i] = 0;
        used[h] = 1;
        symbolCount++;
    }
    return used[h] ? h : -1;
}

int isword(c) int c;
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
}

/* The next token of the line into token: a word, one character, or none. */
int next()
{
    int n = 0;
    while (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ',')
        pos++;
    if (!line[pos] || line[pos] == '\n' || line[pos] == ';')
        return 0;
    if (isword(line[pos])) {
        while (isword(line[pos]) && n < LINE - 1)
            token[n++] = line[pos++];
    } else {
        token[n++] = line[pos++];
    }
    token[n] = 0;
    return 1;
}

int number(s) char *s;
{
    int v = 0;
    if (s[0] == '0' && s[1] == 'x') {
        s += 2;
        while (*s) {
            int c = *s++;
            v = v * 16 + (c <= '9' ? c - '0' : (c | 32) - 'a' + 10);
        }
        return v;
    }
    while (*s)
        v = v * 10 + (*s++ - '0');
    return v;
}

int operand(pass) int pass;
{
    int h;
    if (token[0] >= '0' && token[0] <= '9')
        return number(token);
    h = lookup(token, 0);
    if (h < 0) {
        if (pass == 2)
            errors++;
        return 0;
    }
    return values[h];
}

void emit(b, pass) int b; int pass;
{
    if (pass == 2) {
        fputc(b & 255, output);
        checksum = (checksum << 1 | checksum >> 15) ^ (b & 255);
    }
    address++;
}

void assemble(pass) int pass;
{
    int m, v;
    pos = 0;
    if (!next())
        return;
    if (line[pos] == ':') {
        pos++;
        if (pass == 1)
            values[lookup(token, 1)] = address;
        if (!next())
            return;
    }
    for (m = 0; mnemonics[m]; m++)
        if (same(mnemonics[m], token))
            break;
    if (!mnemonics[m]) {
        errors++;
        return;
    }
    if (sizes[m] == 0) {
        while (next()) {
            v = operand(pass);
            emit(v, pass);
            if (m == 12)
                emit(v >> 8, pass);
        }
        return;
    }
    emit(0x10 + m, pass);
    v = next() ? operand(pass) : 0;
    if (sizes[m] >= 2)
        emit(v, pass);
    if (sizes[m] == 3)
        emit(v >> 8, pass);
}

/* A source of its own: 1500 lines of labels, instructions and data. */
void makeSource()
{
    FILE *f = fopen("SOURCE.ASM", "w");
    int i;
    unsigned r = 7;
    for (i = 0; i < 1500; i++) {
        r = r * 25173 + 13849;
        if (i % 7 == 0)
            fprintf(f, "l%d: ", i);
        switch ((r >> 8) % 6) {
        case 0: fprintf(f, "mov 0x%x\n", r & 0xFFF); break;
        case 1: fprintf(f, "add %u\n", r % 1000); break;
        case 2: fprintf(f, "jnz l%d\n", (i / 7 + (r >> 4) % 20) % 214 * 7); break;
        case 3: fprintf(f, "call l%d\n", (r >> 3) % 214 * 7); break;
        case 4: fprintf(f, "db %u, %u, %u\n", r & 255, (r >> 4) & 255, i & 255); break;
        default: fprintf(f, "dw 0x%x, l%d ; data\n", r, (r >> 5) % 214 * 7); break;
        }
    }
    fclose(f);
}

void passOver(pass) int pass;
{
    FILE *f = fopen("SOURCE.ASM", "r");
    address = 0x100;
    while (fgets(line, LINE, f))
        assemble(pass);
    fclose(f);
}

int main()
{
    FILE *f = fopen("SOURCE.ASM", "r");
    if (f)
        fclose(f);
    else
        makeSource();
    output = fopen("TINYASM.BIN", "wb");
    if (!output)
        return 1;
    passOver(1);
    passOver(2);
    fclose(output);
    printf("tinyasm: %d symbols, %d bytes, %d errors, checksum %x\n", symbolCount,
           address - 0x100, errors, checksum);
    return errors != 0;
}
