// Feeds arbitrary bytes as a document through the host library into every
// output format: the document model and each renderer meet whatever calls
// the filter makes of a damaged file. The first byte picks the encoding,
// the break schedule and whether positions are revisited.
#include <cstdint>
#include <vector>

#include "swfilter/swfilter.h"
#include "swhost/convert.h"
#include "swhost/filter_library.h"
#include "swhost/writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static const swhost::FilterLibrary filter = swhost::FilterLibrary::FromEntryPoint(&VwGetRtns);
    const std::vector<uint8_t> document(data + 1, data + size);
    swhost::OutputOptions sinkOptions;
    sinkOptions.encoding = swhost::Encodings()[data[0] % swhost::Encodings().size()].encoding;
    sinkOptions.expandTabs = (data[0] & 0x04) != 0;
    sinkOptions.input.name = "fuzz\x01<\"&.sw";
    swhost::DriveOptions driveOptions;
    driveOptions.breakEvery = (data[0] >> 3) % 4;
    driveOptions.revisit = (data[0] & 0x80) != 0;
    driveOptions.maxReads = 4 * size + 16;
    for (const swhost::OutputFormatInfo &format : swhost::OutputFormats())
        swhost::Convert(filter, document, format.format, driveOptions, sinkOptions);
    return 0;
}
