#include "report/look_page.h"

#include <cstddef>

#include "frame/settings.h"
#include "report/page_data.h"
#include "report/template_expander.h"

namespace hs {

const PlaceholderRow* LookPageTable() {
    // Text rows point at the settings record, so a page shows the values
    // the record holds when it is expanded.
    static const PlaceholderRow rows[kLookPageRowCount] = {
        TextRow("HTML_URL", Settings().HScoreUrl),
        DataFieldRow("APP_PATH", offsetof(PageData, AppPath)),
        TextRow("DMARK", Settings().DMark),
        TextRow("GPORTAL", Settings().GPortal),
        TextRow("GLBL_HOME_URL", Settings().GlbGPlayerHomeUrl),
        TextRow("GNAME", Settings().GName),
    };
    return rows;
}

}  // namespace hs
