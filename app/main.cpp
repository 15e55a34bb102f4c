#include <cstdio>

int main(int, char**) {
    std::puts("zelvora");
    return 0;
}
