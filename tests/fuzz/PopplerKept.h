#pragma once
// Poppler builds its global tables (fonts, encodings, character maps) when the first document
// opens and drops them when the last one closes, which cost more than reading most inputs. The
// reader helper opens one file per process; a fuzz target opens thousands, so it keeps one small
// document open for its whole life and every input finds the tables ready.
#include <memory>
#include <poppler-document.h>
#include <poppler-global.h>
#include <string>

inline void keepPopplerReady()
{
    static const std::unique_ptr<poppler::document> kept = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        static const char page[] = "%PDF-1.4\n"
                                   "1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                                   "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
                                   "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]>> endobj\n"
                                   "trailer <</Root 1 0 R>>\n%%EOF\n";
        std::unique_ptr<poppler::document> pdf(poppler::document::load_from_raw_data(page, int(sizeof page - 1)));
        if (!pdf)
            __builtin_trap();
        return pdf;
    }();
}
