#pragma once
// The program's texts in English without a toolkit, for the programs that load no Qt (the
// command-line tool, services): the translations the window takes from
// translations/tqm26_en.ts, turned into a table at build time (cmake/ts_table.py), so that
// file stays the one place where English is written. Link tqm_texts_en and pass
// EnglishTexts() wherever shared code takes an ITranslator.

#include "platform/texts.h"

namespace tqm {

const ITranslator& EnglishTexts();

}  // namespace tqm
