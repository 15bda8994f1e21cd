// Arbitrary text given as a saved list view column layout: it is applied,
// or refused with a numbered error and the columns left as they were. After
// it the columns are the same ones, the primary key is first and visible,
// and every sort key names a column.
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "toolbase/clvitem_properties.hpp"
#include "toolbase/gutility.hpp"

namespace {

std::shared_ptr<toolbase::CLVItemProperties> Columns() {
  auto columns = std::make_shared<toolbase::CLVItemProperties>();
  columns->Add(toolbase::GUtility.CreateLVItemProperty(256, "Name"));
  columns->Add(toolbase::GUtility.CreateLVItemProperty(512, "Host", 1500));
  columns->Add(toolbase::GUtility.CreateLVItemProperty(768, "Port", 900, toolbase::lvpColumnRight, false));
  columns->Add(toolbase::GUtility.CreateLVItemProperty(1024, "Users", 2000, toolbase::lvpColumnLeft, true, true));
  return columns;
}

void Check(bool holds, const char* what) {
  if (!holds) throw std::logic_error(what);
}

}  // namespace

NERIMO_FUZZ_TARGET(lvitem_layout)(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool visibleOnly : {false, true}) {
    auto columns = Columns();
    columns->SaveVisibleOnly(visibleOnly);
    const std::string before = columns->XML();
    try {
      columns->XML(text);
    } catch (const runtime::ComError&) {
      Check(columns->XML() == before, "a refused layout changed the columns");
      continue;
    }
    Check(columns->Count() == 4, "the layout added or removed columns");
    for (const char* name : {"Name", "Host", "Port", "Users"}) Check(columns->Index(name) > 0, "a column went");
    Check(columns->Index("Name") == 1 && columns->PrimaryKey()->IsVisible(), "the primary key is not first and shown");
    const auto keys = columns->SortSpecs();
    Check(keys->Count() >= 1, "no sort key");
    for (const auto& key : *keys) Check(columns->Exists(runtime::Variant(key->SortKeyName())), "a key names no column");
    (void)columns->XML();
  }
  return 0;
}
