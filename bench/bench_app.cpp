// Stands in for the desktop application when the benchmarks start it: it exits at once.
int main()
{
    return 0;
}
