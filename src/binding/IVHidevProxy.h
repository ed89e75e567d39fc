#pragma once
// Writes one report of the virtual keyboard. Report blocks hold one of these so that whoever
// owns the device decides how a report reaches it.

#include <cstddef>
#include <cstdint>

namespace keylume {

class IVHidevProxy {
public:
    virtual ~IVHidevProxy() = default;
    // Sends length bytes of data as the report reportId (1-4; 0 puts the data right after the
    // block's leading byte). True when the whole block was written.
    virtual bool writeReport(const uint8_t* data, size_t length, uint8_t reportId) = 0;
};

} // namespace keylume
