// The XML score report: the placeholder table that fills the embedded
// template "HScoreData.xml" with one Score element per filled slot of the
// high-score table, and the handlers of its rows.
#pragma once

#include <cstdint>

#include "report/template_expander.h"

namespace hs {

class ByteBuffer;
struct PageData;

// Name of the report template among the embedded resources.
constexpr const char* kReportTemplateName = "HScoreData.xml";

constexpr std::uint32_t kReportRowCount = 23;

// The 23 rows, all handlers. Each value handler appends to the ByteBuffer
// given as context and reads the slot of the module-wide table at the
// cursor of the PageData given as data; it returns Continue.
const PlaceholderRow* ReportTable();

// Expands `length` bytes of report template with the report table and
// `page` (whose fields should all be zero) into `out`.
void ExpandReport(const unsigned char* reportTemplate, std::uint32_t length, PageData& page,
                  ByteBuffer& out);

}  // namespace hs
