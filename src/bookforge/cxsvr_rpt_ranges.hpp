// The ranges of the Summary sheet while the cross-server summary is built:
// titles, the two header rows, one block per server keyed by the server
// sheet's name, the totals and aggregation types rows, and per server its
// weight flags (added without key by the builder).
//
//   auto ranges = std::make_shared<bookforge::CXSvrRptRanges>();
//   ranges->AddData(block, "S1");                  // 457 for a second "s1"
//   ranges->UseWgtFactors()->Add(pci->WeightFactors());
//
// Ranges are shared, not copied; one never set is Nothing.
#pragma once
#include <memory>
#include <string_view>
#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "spreadsheet/fwd.hpp"

namespace bookforge {

class CXSvrRptRanges : public runtime::Object {
public:
  using RangeCollection = runtime::KeyedCollection<spreadsheet::RangePtr>;
  using ObjectCollection = runtime::KeyedCollection<std::shared_ptr<runtime::Object>>;

  void Titles(spreadsheet::RangePtr value) { titles_ = std::move(value); }
  const spreadsheet::RangePtr& Titles() const { return titles_; }
  void ColumnHeads(spreadsheet::RangePtr value) { columnHeads_ = std::move(value); }
  const spreadsheet::RangePtr& ColumnHeads() const { return columnHeads_; }
  void Total(spreadsheet::RangePtr value) { total_ = std::move(value); }
  const spreadsheet::RangePtr& Total() const { return total_; }
  void Aggregation(spreadsheet::RangePtr value) { aggregation_ = std::move(value); }
  const spreadsheet::RangePtr& Aggregation() const { return aggregation_; }
  void MsgNotAggr(spreadsheet::RangePtr value) { msgNotAggr_ = std::move(value); }
  const spreadsheet::RangePtr& MsgNotAggr() const { return msgNotAggr_; }
  void MsgInvalidAggr(spreadsheet::RangePtr value) { msgInvalidAggr_ = std::move(value); }
  const spreadsheet::RangePtr& MsgInvalidAggr() const { return msgInvalidAggr_; }

  RangeCollection& Data() { return data_; }
  const RangeCollection& Data() const { return data_; }
  // A key already present raises 457 and leaves the collection as it was.
  void AddData(const spreadsheet::RangePtr& rData, std::string_view sKey) { data_.Add(rData, sKey); }

  ObjectCollection& UseWgtFactors() { return useWgtFactors_; }
  const ObjectCollection& UseWgtFactors() const { return useWgtFactors_; }
  void AddUseWgtFactor(const spreadsheet::RangePtr& rData, std::string_view sKey);

private:
  spreadsheet::RangePtr titles_;
  spreadsheet::RangePtr columnHeads_;
  RangeCollection data_;
  spreadsheet::RangePtr total_;
  spreadsheet::RangePtr aggregation_;
  ObjectCollection useWgtFactors_;
  spreadsheet::RangePtr msgNotAggr_;
  spreadsheet::RangePtr msgInvalidAggr_;
};

}  // namespace bookforge
