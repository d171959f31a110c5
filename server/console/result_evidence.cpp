#include "server/console/result_evidence.h"

#include "server/console/console_pages.h"

namespace hs::server {

// Until the pictures are drawn: the report's logs as it wrote them.
std::string RenderResultEvidence(const ResultRecord& result, const GameConfig* /*game*/, ScoreStore& /*store*/) {
    const ResultFields& f = result.fields;
    std::string html = "<section class=\"evidence\"><h2>Evidence</h2><dl class=\"fields\">";
    for (const auto& [name, text] : {std::pair{"Score log (sstat)", &f.sstat}, std::pair{"Levels (llstat)", &f.llstat},
                                     std::pair{"Lives (lstat)", &f.lstat}, std::pair{"Play (pstat)", &f.pstat},
                                     std::pair{"Times (tstat)", &f.tstat}}) {
        html += "<dt>" + std::string(name) + "</dt><dd><code>" + ShownText(*text) + "</code></dd>";
    }
    return html + "</dl></section>\n";
}

}  // namespace hs::server
