// A program for the start-program tests: writes its second argument into the
// file named by its first, through a temporary name so a reader never sees
// half of it.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string temporary = std::string(argv[1]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << argv[2];
        if (!out) return 1;
    }
    return std::rename(temporary.c_str(), argv[1]) == 0 ? 0 : 1;
}
