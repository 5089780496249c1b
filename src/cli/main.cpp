// bmputil-cli: placeholder until the command line lands.
#include <cstdio>
int main() { std::puts("bmputil-cli"); return 0; }
