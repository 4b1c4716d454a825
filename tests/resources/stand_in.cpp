// Does nothing: it only carries host/resources/tovmere.rc for the checks
// until the real program links.
int main() { return 0; }
