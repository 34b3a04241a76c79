/*
 * Range-checks the wide value before narrowing it to int.
 */
#include "api/print_channel.h"

int p4vNormalizePrintChannel(long long channel)
{
    return (channel >= 1 && channel <= 3) ? static_cast<int>(channel) : 1;
}
