// An empty C++ program: what starting any process costs, against which the loader's run on the
// bundled examples is compared.
int main() {
    return 0;
}
