// Entry point of the analyser.
int main() { return 0; }
