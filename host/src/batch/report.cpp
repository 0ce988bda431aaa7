/*
 * Writes one JSON object per line for each batch item, in the order of the items.
 * `summary.outcomes` is read at the item's index, so it must hold an entry for every item. File
 * names go through JsonFileName and free text through JsonString.
 */
#include "swhost/batch.h"

#include "../common/file_name_json.h"
#include "../writers/text_forms.h"

#include <cstdio>
#include <ostream>

namespace swhost {

void WriteReport(std::ostream &out, const OutputDirectory &folder, const std::vector<BatchItem> &items,
                 const BatchSummary &summary) {
    // Folder `out` gives `out/a.txt`, `out/` gets no second slash, and `.` leaves the bare name.
    std::string base = folder.path() == "." ? "" : folder.path() + (folder.path().back() == '/' ? "" : "/");
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemOutcome &outcome = summary.outcomes[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", outcome.seconds);
        out << "{\"input\":" << JsonFileName(items[i].input)
            << ",\"output\":" << JsonFileName(items[i].output.empty() ? "" : base + items[i].output)
            << ",\"bytes\":" << outcome.bytes << ",\"status\":\"" << ItemStatusName(outcome.status)
            << "\",\"verdict\":"
            << (outcome.verdict ? "\"" + std::string(VerdictName(*outcome.verdict)) + "\"" : std::string("null"))
            << ",\"reason\":" << JsonString(outcome.reason) << ",\"warnings\":[";
        for (size_t w = 0; w < outcome.warnings.size(); ++w)
            out << (w == 0 ? "" : ",") << JsonString(outcome.warnings[w]);
        out << "],\"time\":" << seconds << "}\n";
    }
}

} // namespace swhost
