// The chart control's COM class: VQChartX, whose default interface IVQChartX
// the page drives. TVQChartX forwards every member to its panel (TVQChart),
// inside a guard: a failure becomes the result E_FAIL with error information
// whose description is the failure's message; nothing is thrown across. The
// members are reached as typed C++ members (get_/put_/putref_ for
// properties, as the interface's C++ binding names them) and by dispatch:
// InvokeByName and InvokeByDispId, through the one member table. The page's
// event sink (IVQChartXEvents) hears the panel's resize and click
// notifications; by-reference arguments come back from it.
//
//   auto control = std::make_shared<TVQChartX>();
//   control->Panel().CreateWnd();                       // the host shows it
//   control->BeginColumnUpdate(ok);
//   std::vector<runtime::Variant> args{"Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0};
//   runtime::Variant result;
//   HRESULT hr = control->InvokeByName("DataColumnAdd", InvokeKind::Method, args, result);
//
// Not here, there being no such platform: the library exports, the class
// factory and in-place activation of the original control framework.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plotpanel/enumerations.hpp"
#include "plotpanel/panel_properties.hpp"
#include "plotpanel/tvq_chart.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace plotpanel {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<int32_t>(0x80020003u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<int32_t>(0x80020006u);

// The type library's identifiers.
inline constexpr std::string_view kTypeLibraryName = "Plotpanel";
inline constexpr std::string_view kTypeLibraryHelp = "Plotpanel Library";
inline constexpr std::string_view LIBID_Plotpanel = "{2787915A-5DB0-4420-8879-193FE8D009E5}";
constexpr int32_t kTypeLibraryMajor = 1;
constexpr int32_t kTypeLibraryMinor = 0;
constexpr int32_t kTypeLibraryLcid = 0x409;
inline constexpr std::string_view CLSID_VQChartX = "{5FF5C207-FECF-4C97-913B-B8229B2408B0}";
inline constexpr std::string_view IID_IVQChartX = "{11E26743-1C8D-469F-8A95-7A1118A061D4}";
inline constexpr std::string_view IID_IVQChartXEvents = "{15E8B77D-9F93-459F-8F94-F7055E8ED4E1}";
inline constexpr std::string_view IID_IUnknown = "{00000000-0000-0000-C000-000000000046}";
inline constexpr std::string_view IID_IDispatch = "{00020400-0000-0000-C000-000000000046}";
inline constexpr std::string_view IID_IObjectSafety = "{CB5BDC81-93C1-11CF-8F20-00805F2CD064}";
inline constexpr std::string_view IID_IPersistPropertyBag = "{37D84F60-42CB-11CE-8135-00AA004BB851}";
inline constexpr std::string_view kProgId = "Plotpanel.VQChartX";
// Simple frame and acts like a label, with what the framework adds.
constexpr int32_t kOleMiscStatus = 0x32191;

// The object safety options.
constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1;
constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;

// The events' dispatch identifiers.
enum VQChartXEventId : int32_t {
  dispOnCanResize = 201,
  dispOnClick = 202,
  dispOnConstrainedResize = 203,
  dispOnDblClick = 204,
  dispOnResize = 205,
};

// The page's handler of the control's events: a dispatch-only interface, so
// events arrive by dispatch identifier; by-reference arguments are the
// elements of `args`, which the handler may change.
class IVQChartXEvents {
public:
  virtual ~IVQChartXEvents() = default;
  virtual void Invoke(int32_t dispId, std::vector<runtime::Variant>& args) = 0;
};

// A font object bound to the panel's font: its properties (Name, Size, Bold,
// Italic, Underline, Strikethrough, Charset) read and write the panel's.
class OleFont : public runtime::Object {
public:
  explicit OleFont(std::shared_ptr<PanelFont> font) : font_(std::move(font)) {}
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override;
  const std::shared_ptr<PanelFont>& Font() const noexcept { return font_; }

private:
  std::shared_ptr<PanelFont> font_;
};

enum class MemberKind { Get, Let, Set, Method };

// How a dispatch call asks for a member, as the platform's flags.
enum InvokeKind : int32_t {
  DISPATCH_METHOD = 1,
  DISPATCH_PROPERTYGET = 2,
  DISPATCH_PROPERTYPUT = 4,
  DISPATCH_PROPERTYPUTREF = 8,
};

class TVQChartX;

// One entry of IVQChartX, in interface order.
struct MemberEntry {
  std::string_view Name;
  MemberKind Kind;
  int32_t DispId;
  bool Hidden;
  // One letter per argument of the call, the result not counted: l long,
  // i short, b Boolean, s string, v any value, r any value by reference
  // (the member's output), o an object.
  std::string_view Arguments;
  // Converts the arguments, calls the typed member and fills the result and
  // the by-reference arguments.
  HRESULT (*Call)(TVQChartX& control, std::vector<runtime::Variant>& args, runtime::Variant& result);
};

// The 96 entries.
std::span<const MemberEntry> IVQChartXMembers();

// COM error information of the last failure.
struct ErrorInfo {
  std::string Source;
  std::string Description;
};

class TVQChartX : public runtime::Object {
public:
  TVQChartX();
  ~TVQChartX() override;
  TVQChartX(const TVQChartX&) = delete;
  TVQChartX& operator=(const TVQChartX&) = delete;

  TVQChart& Panel() noexcept { return *panel_; }

  // The error information the last failed member left.
  const ErrorInfo& LastErrorInfo() const noexcept { return errorInfo_; }

  // ----- dispatch
  // The member's dispatch identifier, any letter case; DISPID_UNKNOWN (-1)
  // for none.
  static int32_t DispIdOf(std::string_view name);
  // `kind` is a combination of the InvokeKind flags; an unknown member or
  // one that cannot be called so answers DISP_E_MEMBERNOTFOUND, an unknown
  // name DISP_E_UNKNOWNNAME.
  HRESULT InvokeByName(std::string_view name, int32_t kind, std::vector<runtime::Variant>& args,
                       runtime::Variant& result);
  HRESULT InvokeByDispId(int32_t dispId, int32_t kind, std::vector<runtime::Variant>& args,
                         runtime::Variant& result);
  // For calls by name inside the process: a method, else a let with one
  // argument, else a get. A failure result is raised as a ComError with the
  // result as number and the error information's description.
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override;

  // ----- the event sink
  // The framework reports the connected sink; empty when it was dropped.
  void EventSinkChanged(std::shared_ptr<IVQChartXEvents> sink) { sink_ = std::move(sink); }
  const std::shared_ptr<IVQChartXEvents>& EventSink() const noexcept { return sink_; }

  // ----- IObjectSafety
  HRESULT GetInterfaceSafetyOptions(std::string_view iid, uint32_t& supported, uint32_t& enabled) const;
  HRESULT SetInterfaceSafetyOptions(std::string_view iid, uint32_t optionSetMask, uint32_t enabledOptions);

  // ----- IPersistPropertyBag: nothing is read or kept; the page's object
  // tag parameters are ignored.
  HRESULT InitNew() { return S_OK; }
  HRESULT Load(const std::shared_ptr<runtime::Object>&) { return S_OK; }
  HRESULT Save(const std::shared_ptr<runtime::Object>&, bool, bool) { return S_OK; }
  HRESULT GetClassID(std::string& clsid) const {
    clsid = std::string(CLSID_VQChartX);
    return S_OK;
  }

  // ----- IVQChartX: chart settings
  HRESULT get_ChartMode(int32_t& value);
  HRESULT put_ChartMode(int32_t value);
  HRESULT get_Grouping(bool& value);
  HRESULT put_Grouping(bool value);
  HRESULT get_GroupBy(std::string& value);
  HRESULT put_GroupBy(std::string_view value);
  HRESULT get_Sorting(bool& value);
  HRESULT put_Sorting(bool value);
  HRESULT get_SortBy(std::string& value);
  HRESULT put_SortBy(std::string_view value);
  HRESULT get_View(int32_t& value);
  HRESULT put_View(int32_t value);
  HRESULT get_VisibleObservation(int16_t& value);
  HRESULT put_VisibleObservation(int16_t value);
  HRESULT get_VisibleObjects(int16_t& value);
  HRESULT put_VisibleObjects(int16_t value);
  HRESULT get_Swappable(bool& value);
  HRESULT put_Swappable(bool value);
  HRESULT get_InUpdate(bool& value);
  HRESULT get_GridFilter(bool& value);
  HRESULT put_GridFilter(bool value);
  HRESULT get_GridGrouping(bool& value);
  HRESULT put_GridGrouping(bool value);

  // ----- saved reports and templates
  HRESULT GetReportXML(bool withData, runtime::Variant& reportData);
  HRESULT SetReportXML(const runtime::Variant& reportData);
  HRESULT SetTemplate(const runtime::Variant& templateText);
  HRESULT GetTemplate(runtime::Variant& templateText);

  // ----- data
  HRESULT DataColumnsClear();
  HRESULT DataClear();
  HRESULT DataColumnAdd(std::string_view columnName, std::string_view displayLabel, int32_t fieldType, int32_t length,
                        int32_t netFunction, int32_t timeFunction, std::string_view format, bool visible, int32_t axis,
                        int32_t order, bool& result);
  HRESULT DataSetValue(std::string_view columnName, const runtime::Variant& value, bool& result);
  HRESULT DataAddRow(bool& result);
  HRESULT DataAddRowData(std::string_view dataString, std::string_view sep, bool& result);
  HRESULT DataPost(bool& result);
  HRESULT DataColumnCount(int32_t& result);
  HRESULT BeginUpdate(bool& result);
  HRESULT EndUpdate(bool& result);
  HRESULT BeginColumnUpdate(bool& result);
  HRESULT EndColumnUpdate(bool& result);
  HRESULT DataAddColumnOrder(std::string_view columns, std::string_view sep, bool& result);
  HRESULT get_RunMode(int32_t& value);
  HRESULT put_RunMode(int32_t value);
  HRESULT FileVersion(std::string& result);
  HRESULT CurrentChartInstallType(std::string& result);
  // Shows nothing: the about box is reached from the panel's menus.
  HRESULT AboutBox() { return S_OK; }

  // ----- the panel's window, passed through
  HRESULT get_Alignment(int32_t& value);
  HRESULT put_Alignment(int32_t value);
  HRESULT get_AutoSize(bool& value);
  HRESULT put_AutoSize(bool value);
  HRESULT get_BevelInner(int32_t& value);
  HRESULT put_BevelInner(int32_t value);
  HRESULT get_BevelOuter(int32_t& value);
  HRESULT put_BevelOuter(int32_t value);
  HRESULT get_BorderStyle(int32_t& value);
  HRESULT put_BorderStyle(int32_t value);
  HRESULT get_Caption(std::string& value);
  HRESULT put_Caption(std::string_view value);
  HRESULT get_Color(int32_t& value);
  HRESULT put_Color(int32_t value);
  HRESULT get_Ctl3D(bool& value);
  HRESULT put_Ctl3D(bool value);
  HRESULT get_UseDockManager(bool& value);
  HRESULT put_UseDockManager(bool value);
  HRESULT get_DockSite(bool& value);
  HRESULT put_DockSite(bool value);
  HRESULT get_DragCursor(int16_t& value);
  HRESULT put_DragCursor(int16_t value);
  HRESULT get_DragMode(int32_t& value);
  HRESULT put_DragMode(int32_t value);
  HRESULT get_Enabled(bool& value);
  HRESULT put_Enabled(bool value);
  HRESULT get_FullRepaint(bool& value);
  HRESULT put_FullRepaint(bool value);
  // A font object bound to the panel's font.
  HRESULT get_Font(std::shared_ptr<runtime::Object>& value);
  // Both copy the given font object's properties into the panel's font.
  HRESULT put_Font(const std::shared_ptr<runtime::Object>& value);
  HRESULT putref_Font(const std::shared_ptr<runtime::Object>& value);
  HRESULT get_Locked(bool& value);
  HRESULT put_Locked(bool value);
  HRESULT get_ParentBackground(bool& value);
  HRESULT put_ParentBackground(bool value);
  HRESULT get_ParentColor(bool& value);
  HRESULT put_ParentColor(bool value);
  HRESULT get_ParentCtl3D(bool& value);
  HRESULT put_ParentCtl3D(bool value);
  HRESULT get_Visible(bool& value);
  HRESULT put_Visible(bool value);
  HRESULT get_DoubleBuffered(bool& value);
  HRESULT put_DoubleBuffered(bool value);
  HRESULT get_AlignDisabled(bool& value);
  HRESULT get_VisibleDockClientCount(int32_t& value);
  HRESULT DrawTextBiDiModeFlagsReadingOnly(int32_t& result);
  HRESULT InitiateAction();
  HRESULT IsRightToLeft(bool& result);
  HRESULT UseRightToLeftReading(bool& result);
  HRESULT UseRightToLeftScrollBar(bool& result);
  HRESULT SetSubComponent(bool isSubComponent);

private:
  template <class F>
  HRESULT Guard(F&& body) noexcept;
  HRESULT Dispatch(const MemberEntry* entry, std::vector<runtime::Variant>& args, runtime::Variant& result);
  void InitializeControl();
  void Fire(int32_t dispId, std::vector<runtime::Variant>& args) noexcept;

  std::unique_ptr<TVQChart> panel_;
  std::shared_ptr<IVQChartXEvents> sink_;
  ErrorInfo errorInfo_;
  uint32_t safetyOptions_ = 0;
};

// Registers "Plotpanel.VQChartX" in the runtime's class registry; again is
// harmless.
void RegisterClasses();

}  // namespace plotpanel
