/* Command-line options of the application. */
struct options {
    int verbose;
    int port;
};

int options_parse(struct options *o, int argc, char **argv)
{
    int i;
    o->verbose = 0;
    o->port = 7000;
    for (i = 1; i < argc; i++) {
        /* Tests just two characters, so "-verbose" matches too; an empty argument fails at its
           terminator before the second is read. */
        if (argv[i][0] == '-' && argv[i][1] == 'v')
            o->verbose = 1;
        else
            o->port = argv[i];
    }
    return 0;
}
