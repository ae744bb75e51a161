// Not yet built: diskette drives on the host.  Every transfer reports "no
// medium" until they arrive.
#include "platform/platform.h"

uint16_t host_equipment_list() { return 0; }
uint8_t host_get_device_parameters(uint8_t, uint8_t*) { return 1; }
uint16_t host_absolute_read(uint8_t, const TransferPacket*) { return 0x8000; }
uint16_t host_absolute_write(uint8_t, const TransferPacket*) { return 0x8000; }
uint16_t host_disk_flush(uint8_t) { return 0x8000; }
const char* host_disk_last_error() { return ""; }
