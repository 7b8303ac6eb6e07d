// A program that only links: the link check platform_links_alone puts every object of the
// platform layer into it, so that a symbol defined above that layer fails the build.
int main() { return 0; }
