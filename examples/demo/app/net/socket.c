/* Sends and receives protocol messages. */
#include "..\inc\proto.h"

int socket_send(const struct message *m)
{
    unsigned char buffer[80];
    return proto_encode(m, buffer, sizeof buffer);
}
