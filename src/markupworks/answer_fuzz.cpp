// Arbitrary bytes as the data server's answer stream: cut into chunks, put
// together into frames, read, and, when a frame holds a dataset, its schema
// materialised and every value of every object asked for. Nothing may crash
// or raise anything but the library's numbered errors.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "markupworks/cxmldataset.hpp"
#include "markupworks/cxmlobject.hpp"
#include "markupworks/cxmlobjectiterator.hpp"
#include "markupworks/data_server_frame.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/xml.hpp"

namespace {

using namespace markupworks;

void ReadDataset(const std::string& answer) {
  runtime::xml::Document document;
  if (!document.loadXML(answer)) return;
  auto dataset = std::make_shared<CXMLDataset>();
  dataset->MaterializeSchema(document);
  auto iterator = dataset->createObjectIterator();
  std::shared_ptr<CXMLObject> object;
  for (int guard = 0; guard < 1000 && (object = iterator->NextObject(object)); ++guard) {
    const int32_t count = object->ClassDecl()->MemberDecls()->Count();
    for (int32_t i = 0; i <= count + 1; ++i) {
      try {
        (void)object->MemberValue(i);
        (void)object->MemberRawString(i);
      } catch (const runtime::ComError&) {
      }
    }
  }
}

}  // namespace

NERIMO_FUZZ_TARGET(answer_stream)(const uint8_t* data, size_t size) {
  testing::RegisterTransportErrors();
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut.
  uint32_t state = data[0] | 1u;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  AnswerReader reader;
  reader.InflateLimit(1 << 20);
  reader.Reset();
  reader.Awaiting(true);
  while (!rest.empty()) {
    state = state * 1103515245u + 12345u;
    const size_t cut = std::min<size_t>(rest.size(), 1 + (state >> 16) % 64);
    std::string chunk(rest.substr(0, cut));
    rest.remove_prefix(cut);
    bool more = reader.ProcessData(chunk);
    for (;;) {
      if (reader.Awaiting()) break;
      try {
        ReadDataset(reader.InterpretResults());
      } catch (const runtime::ComError&) {
      }
      reader.Reset();
      reader.Awaiting(true);
      if (!more) break;
      more = reader.ProcessData(chunk);
    }
  }
  return 0;
}
