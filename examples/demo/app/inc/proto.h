/* The wire protocol shared by the application and its network code. */
#ifndef DEMO_PROTO_H
#define DEMO_PROTO_H

#define PROTO_VERSION 3

struct message {
    int kind;
    int length;
    unsigned char payload[64];
};

static const int proto_room = sizeof(struct message) + PROTO_HEADER_SIZE;

int proto_encode(const struct message *m, unsigned char *out, int room);
int proto_decode(struct message *m, const unsigned char *in, int length);

#endif
