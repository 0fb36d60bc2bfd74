// The table of guest network entries that an image's generated function table names.

#include <cstring>

#include "netplay/xnet/guest_network.h"

namespace qv::xnet {
namespace {

// A row takes its name from the token itself, so hle_bind becomes "xnet::hle_bind". The call
// pointer and the shape come from the same Stdcall instantiation, so the argument count in a row
// follows the function's own signature.
#define QV_XNET_ENTRY(function)                                   \
  EntryRow {                                                      \
    "xnet::" #function, &Stdcall<function, Entry::kRuntime>.Call, \
        Stdcall<function, Entry::kRuntime>.kShape                 \
  }

// The order is checked as well as the content: the table test compares row by row against its own
// list of 36. A new entry needs its declaration, a row here and a line at the same place in that
// list.
const EntryRow kEntries[] = {
    QV_XNET_ENTRY(hle_XNetStartup),
    QV_XNET_ENTRY(hle_WSAStartup),
    QV_XNET_ENTRY(hle_WSAGetLastError),
    QV_XNET_ENTRY(hle_XNet_ReturnZero),
    QV_XNET_ENTRY(hle_XNet_IgnoreOneArgument),
    QV_XNET_ENTRY(hle_socket),
    QV_XNET_ENTRY(hle_closesocket),
    QV_XNET_ENTRY(hle_shutdown),
    QV_XNET_ENTRY(hle_ioctlsocket),
    QV_XNET_ENTRY(hle_setsockopt),
    QV_XNET_ENTRY(hle_getsockopt),
    QV_XNET_ENTRY(hle_getsockname),
    QV_XNET_ENTRY(hle_bind),
    QV_XNET_ENTRY(hle_connect),
    QV_XNET_ENTRY(hle_listen),
    QV_XNET_ENTRY(hle_accept),
    QV_XNET_ENTRY(hle_XNetGetEthernetLinkStatus),
    QV_XNET_ENTRY(hle_XNetGetTitleXnAddr),
    QV_XNET_ENTRY(hle_XNetXnAddrToInAddr),
    QV_XNET_ENTRY(hle_XNetInAddrToXnAddr),
    QV_XNET_ENTRY(hle_XNetRandom),
    QV_XNET_ENTRY(hle_XNetCreateKey),
    QV_XNET_ENTRY(hle_XNetRegisterKey),
    QV_XNET_ENTRY(hle_XNetDnsLookup),
    QV_XNET_ENTRY(hle_XNetDnsRelease),
    QV_XNET_ENTRY(hle_recv),
    QV_XNET_ENTRY(hle_send),
    QV_XNET_ENTRY(hle_recvfrom),
    QV_XNET_ENTRY(hle_sendto),
    QV_XNET_ENTRY(hle_WSARecv),
    QV_XNET_ENTRY(hle_WSARecvFrom),
    QV_XNET_ENTRY(hle_WSASend),
    QV_XNET_ENTRY(hle_WSASendTo),
    QV_XNET_ENTRY(hle_WSAGetOverlappedResult),
    QV_XNET_ENTRY(hle_WSACancelOverlappedIO),
    QV_XNET_ENTRY(hle_select),
};

#undef QV_XNET_ENTRY

}  // namespace

std::span<const EntryRow> GuestNetworkEntries() {
  return kEntries;
}

// An exact, case-sensitive match on the whole name, prefix included: "hle_bind" without "xnet::"
// gives nullptr. The name must not be null, since strcmp reads it.
HostFunction FindEntry(const char* name) {
  for (const EntryRow& row : kEntries) {
    if (std::strcmp(row.name, name) == 0) return row.function;
  }
  return nullptr;
}

}  // namespace qv::xnet
