#include <cstdio>

// Program entry. The editor's windows are not built yet: this entry only
// confirms that the program and its libraries were built.
int main() {
    std::printf("Quillavine 8: the model libraries are built; the editor window does not exist yet.\n");
    return 0;
}
