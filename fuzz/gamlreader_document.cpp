// Differential fuzz target of the GAML reader's document model: arbitrary
// bytes are parsed once with the `values` texts taken ahead of the XML
// parser and once with all of them from the parsed tree, texts that do not
// decode among them. Both must succeed or fail alike and, when they succeed,
// make the same model; a document refused is said why, and one taken is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "components/gamlreader/document.h"
#include "tests/gamlreader/same_document.h"

namespace {

HRESULT parse(const uint8_t* data, size_t size, gamlreader::ValuesPass pass,
              std::shared_ptr<const gamlreader::Document>* document) {
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  return gamlreader::parse_document(std::move(bytes), size, document, pass);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::shared_ptr<const gamlreader::Document> ahead, from_tree;
  const HRESULT ahead_result = parse(data, size, gamlreader::ValuesPass::kAhead, &ahead);
  const HRESULT tree_result = parse(data, size, gamlreader::ValuesPass::kFromTree, &from_tree);
  if (ahead_result != tree_result) std::abort();
  if (ahead_result == S_OK && !gamlreader::same_document(*ahead, *from_tree)) std::abort();
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  if (gamlreader::refusal_of(std::move(bytes), size).empty() != (ahead_result == S_OK)) std::abort();
  return 0;
}
