#include "report/send_operation.h"

#include <new>

#include "frame/diagnostics.h"
#include "frame/error_box.h"
#include "frame/resource_store.h"
#include "frame/settings.h"
#include "report/byte_buffer.h"
#include "report/look_page.h"
#include "report/page_data.h"
#include "report/page_display.h"
#include "report/score_report.h"
#include "report/send_page.h"
#include "score/hscore_table.h"

namespace hs {

namespace {

// No score to send: the page that says so, through the look table.
void ShowEmptyPage(PageData& page) {
    ResourceBlock pageTemplate;
    if (LoadVerifiedResource(pageTemplate, kEmptyPageResource))
        ShowPage(pageTemplate.Data(), pageTemplate.Size(), LookPageTable(), kLookPageRowCount,
                 &page);
    else
        ShowErrorBox(kBrokenResourcesMessage);
}

// Expands the report and stores its packet in `page`; false when the
// report cannot be had or signed.
bool PreparePacket(const ResourceBlock& reportTemplate, PageData& page, Compressor compressor) {
    ByteBuffer report;
    ExpandReport(reportTemplate.Data(), reportTemplate.Size(), page, report);
    return BuildUploadPacket(report.GetData(), report.GetSize(), page, compressor);
}

}  // namespace

void SendScores(Compressor compressor) {
    if (!PagesAllowed()) return;
    PageData page;

    try {
        if (!TableHasScore()) {
            ShowEmptyPage(page);
            return;
        }

        // Released in the reverse order: the report template, then the page.
        ResourceBlock sendPage;
        ResourceBlock reportTemplate;
        if (!LoadVerifiedResource(sendPage, kSendPageResource) ||
            !LoadVerifiedResource(reportTemplate, kReportTemplateName)) {
            ShowErrorBox(kBrokenResourcesMessage);
            return;
        }
        if (!PreparePacket(reportTemplate, page, compressor)) {
            ReportFailure("the score report cannot be compressed and signed, no page is shown", nullptr);
            return;
        }
        ShowPage(sendPage.Data(), sendPage.Size(), SendPageTable(), kSendPageRowCount, &page);
    } catch (const std::bad_alloc&) {
        // Out of memory: the send is dropped, told only to the diagnostics.
        // Every buffer is owned by this call and has been released on the way
        // out.
        ReportFailure("out of memory, no page is shown", nullptr);
    }
}

}  // namespace hs
