/*
 * Exposes a chart panel to scripts as an automation object whose members are reached by name or by
 * number. A static table gives each property accessor and method a number, a kind, an argument
 * signature and a small function that converts loose variants to typed parameters. A call is
 * looked up there, has its argument count checked, runs the typed member and so reaches the owned
 * panel, while exceptions on the way become a failure code plus a stored error text. Panel events
 * travel the other way, through callbacks set at construction to the connected event sink.
 */
#include "plotpanel/tvq_chart_x.hpp"

#include <array>
#include <exception>
#include <utility>

#include "plotpanel/chart_template.hpp"
#include "runtime/ascii.hpp"
#include "runtime/class_registry.hpp"

namespace plotpanel {

namespace {

using runtime::Variant;
using Args = std::vector<Variant>;

// Marks a name that is not in the table. The table uses negative numbers too, such as -501 and
// -552, so a new member may take any free number except -1.
constexpr int32_t DISPID_UNKNOWN = -1;
// The full set of option bits the object reports as supported. The same mask also limits what is
// reported as enabled.
constexpr uint32_t kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

// The interfaces the object answers to.
constexpr std::array<std::string_view, 5> kInterfaces = {IID_IUnknown, IID_IDispatch, IID_IVQChartX,
                                                         IID_IObjectSafety, IID_IPersistPropertyBag};

// Interface ids are compared as text without regard to case, so the spelling must otherwise match
// exactly, including any braces or dashes.
bool Supports(std::string_view iid) {
  for (const std::string_view known : kInterfaces) {
    if (runtime::EqualsIgnoreCase(known, iid)) return true;
  }
  return false;
}

// Returns an owned string by value. Where an entry passes the result to a string_view parameter,
// the temporary lives until the whole call expression ends, so the view stays valid for the member
// but must not be kept after it. The short name also serves as the Convert argument of PASS_LET.
std::string Str(const Variant& value) { return runtime::CStr(value); }

// A property's get and let on a plain field of the panel's window.
#define PLOTPANEL_PASS_THROUGH(Name, Type, Field)                                     \
  HRESULT TVQChartX::get_##Name(Type& value) {                                        \
    return Guard([&] { value = static_cast<Type>(panel_->Properties().Field); });     \
  }                                                                                   \
  HRESULT TVQChartX::put_##Name(Type value) {                                         \
    return Guard([&] { panel_->Properties().Field = static_cast<decltype(panel_->Properties().Field)>(value); }); \
  }

// Each entry converts its arguments (errors 13 and 6 through the guard),
// calls the typed member and hands its results back.
const std::array<MemberEntry, 96> kMembers = {{
    {"ChartMode", MemberKind::Get, 201, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       // The pattern for the getters below: the local starts at a defined value because the typed
       // getter leaves it alone when it fails. The result variant is therefore written in either
       // case, and the caller has to look at the HRESULT before using it.
       int32_t v = 0;
       const HRESULT hr = x.get_ChartMode(v);
       r = v;
       return hr;
     }},
    {"ChartMode", MemberKind::Let, 201, true, "l",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_ChartMode(runtime::CLng(a[0])); }},
    {"Grouping", MemberKind::Get, 202, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.get_Grouping(v);
       r = v;
       return hr;
     }},
    {"Grouping", MemberKind::Let, 202, true, "b",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_Grouping(runtime::CBool(a[0])); }},
    {"GroupBy", MemberKind::Get, 203, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       std::string v;
       const HRESULT hr = x.get_GroupBy(v);
       r = v;
       return hr;
     }},
    {"GroupBy", MemberKind::Let, 203, true, "s", [](TVQChartX& x, Args& a, Variant&) { return x.put_GroupBy(Str(a[0])); }},
    {"Sorting", MemberKind::Get, 204, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.get_Sorting(v);
       r = v;
       return hr;
     }},
    {"Sorting", MemberKind::Let, 204, true, "b",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_Sorting(runtime::CBool(a[0])); }},
    {"SortBy", MemberKind::Get, 205, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       std::string v;
       const HRESULT hr = x.get_SortBy(v);
       r = v;
       return hr;
     }},
    {"SortBy", MemberKind::Let, 205, true, "s", [](TVQChartX& x, Args& a, Variant&) { return x.put_SortBy(Str(a[0])); }},
    {"View", MemberKind::Get, 206, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       int32_t v = 0;
       const HRESULT hr = x.get_View(v);
       r = v;
       return hr;
     }},
    {"View", MemberKind::Let, 206, true, "l", [](TVQChartX& x, Args& a, Variant&) { return x.put_View(runtime::CLng(a[0])); }},
    {"VisibleObservation", MemberKind::Get, 207, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       // This property is 16 bits wide, so the local is int16_t and the matching let converts with
       // CInt, where View uses int32_t and CLng. The local, the converter, the signature letter
       // and the typed member's parameter have to change together.
       int16_t v = 0;
       const HRESULT hr = x.get_VisibleObservation(v);
       r = v;
       return hr;
     }},
    {"VisibleObservation", MemberKind::Let, 207, true, "i",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_VisibleObservation(runtime::CInt(a[0])); }},
    {"VisibleObjects", MemberKind::Get, 208, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       int16_t v = 0;
       const HRESULT hr = x.get_VisibleObjects(v);
       r = v;
       return hr;
     }},
    {"VisibleObjects", MemberKind::Let, 208, true, "i",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_VisibleObjects(runtime::CInt(a[0])); }},
    {"Swappable", MemberKind::Get, 209, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.get_Swappable(v);
       r = v;
       return hr;
     }},
    {"Swappable", MemberKind::Let, 209, true, "b",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_Swappable(runtime::CBool(a[0])); }},
    {"InUpdate", MemberKind::Get, 210, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       // There is no Let entry for this number, which makes the property read-only. A put by name
       // or number finds no entry and ends in DISP_E_MEMBERNOTFOUND.
       bool v = false;
       const HRESULT hr = x.get_InUpdate(v);
       r = v;
       return hr;
     }},
    {"GridFilter", MemberKind::Get, 211, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.get_GridFilter(v);
       r = v;
       return hr;
     }},
    {"GridFilter", MemberKind::Let, 211, true, "b",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_GridFilter(runtime::CBool(a[0])); }},
    {"GridGrouping", MemberKind::Get, 212, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.get_GridGrouping(v);
       r = v;
       return hr;
     }},
    {"GridGrouping", MemberKind::Let, 212, true, "b",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_GridGrouping(runtime::CBool(a[0])); }},
    {"GetReportXML", MemberKind::Method, 213, false, "br",
     [](TVQChartX& x, Args& a, Variant&) { return x.GetReportXML(runtime::CBool(a[0]), a[1]); }},
    {"SetReportXML", MemberKind::Method, 214, false, "v", [](TVQChartX& x, Args& a, Variant&) { return x.SetReportXML(a[0]); }},
    {"SetTemplate", MemberKind::Method, 215, false, "v", [](TVQChartX& x, Args& a, Variant&) { return x.SetTemplate(a[0]); }},
    {"GetTemplate", MemberKind::Method, 216, false, "r", [](TVQChartX& x, Args& a, Variant&) { return x.GetTemplate(a[0]); }},
    {"DataColumnsClear", MemberKind::Method, 217, false, "", [](TVQChartX& x, Args&, Variant&) { return x.DataColumnsClear(); }},
    {"DataClear", MemberKind::Method, 218, false, "", [](TVQChartX& x, Args&, Variant&) { return x.DataClear(); }},
    {"DataColumnAdd", MemberKind::Method, 219, false, "ssllllsbll",
     [](TVQChartX& x, Args& a, Variant& r) {
       // The signature "ssllllsbll" has ten letters, one for each of a[0] to a[9]. Dispatch
       // compares the argument count with that length before it calls the entry, and this is what
       // keeps the unchecked indexing within range. A parameter added here needs a letter added
       // there.
       bool v = false;
       const HRESULT hr = x.DataColumnAdd(Str(a[0]), Str(a[1]), runtime::CLng(a[2]), runtime::CLng(a[3]),
                                          runtime::CLng(a[4]), runtime::CLng(a[5]), Str(a[6]), runtime::CBool(a[7]),
                                          runtime::CLng(a[8]), runtime::CLng(a[9]), v);
       r = v;
       return hr;
     }},
    {"DataSetValue", MemberKind::Method, 220, false, "sv",
     [](TVQChartX& x, Args& a, Variant& r) {
       // The value argument goes on as the variant it came in, without conversion, so its type is
       // still visible to the panel. Only the column name is turned into text.
       bool v = false;
       const HRESULT hr = x.DataSetValue(Str(a[0]), a[1], v);
       r = v;
       return hr;
     }},
    {"DataAddRow", MemberKind::Method, 221, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.DataAddRow(v);
       r = v;
       return hr;
     }},
    {"DataAddRowData", MemberKind::Method, 222, false, "ss",
     [](TVQChartX& x, Args& a, Variant& r) {
       bool v = false;
       const HRESULT hr = x.DataAddRowData(Str(a[0]), Str(a[1]), v);
       r = v;
       return hr;
     }},
    {"DataPost", MemberKind::Method, 223, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.DataPost(v);
       r = v;
       return hr;
     }},
    {"DataColumnCount", MemberKind::Method, 224, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       // Although it only reads a number, this is registered as a method. A lookup with
       // DISPATCH_PROPERTYGET alone will not find it; the flags must include DISPATCH_METHOD.
       int32_t v = 0;
       const HRESULT hr = x.DataColumnCount(v);
       r = v;
       return hr;
     }},
    {"BeginUpdate", MemberKind::Method, 225, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.BeginUpdate(v);
       r = v;
       return hr;
     }},
    {"EndUpdate", MemberKind::Method, 226, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.EndUpdate(v);
       r = v;
       return hr;
     }},
#define PASS_GET(Name, DispId, Hidden, Type)                    \
  {#Name, MemberKind::Get, DispId, Hidden, "", [](TVQChartX& x, Args&, Variant& r) { \
     Type v{};                                                  \
     const HRESULT hr = x.get_##Name(v);                        \
     r = v;                                                     \
     return hr;                                                 \
   }}
#define PASS_LET(Name, DispId, Hidden, Signature, Convert)                       \
  {#Name, MemberKind::Let, DispId, Hidden, Signature,                              \
   [](TVQChartX& x, Args& a, Variant&) { return x.put_##Name(Convert(a[0])); }}
    PASS_GET(Alignment, 227, false, int32_t),
    PASS_LET(Alignment, 227, false, "l", runtime::CLng),
    PASS_GET(AutoSize, 228, false, bool),
    PASS_LET(AutoSize, 228, false, "b", runtime::CBool),
    PASS_GET(BevelInner, 229, false, int32_t),
    PASS_LET(BevelInner, 229, false, "l", runtime::CLng),
    PASS_GET(BevelOuter, 230, false, int32_t),
    PASS_LET(BevelOuter, 230, false, "l", runtime::CLng),
    PASS_GET(BorderStyle, 231, false, int32_t),
    PASS_LET(BorderStyle, 231, false, "l", runtime::CLng),
    PASS_GET(Caption, -518, false, std::string),
    PASS_LET(Caption, -518, false, "s", Str),
    PASS_GET(Color, -501, false, int32_t),
    PASS_LET(Color, -501, false, "l", runtime::CLng),
    PASS_GET(Ctl3D, 232, false, bool),
    PASS_LET(Ctl3D, 232, false, "b", runtime::CBool),
    PASS_GET(UseDockManager, 233, false, bool),
    PASS_LET(UseDockManager, 233, false, "b", runtime::CBool),
    PASS_GET(DockSite, 234, false, bool),
    PASS_LET(DockSite, 234, false, "b", runtime::CBool),
    PASS_GET(DragCursor, 235, false, int16_t),
    PASS_LET(DragCursor, 235, false, "i", runtime::CInt),
    PASS_GET(DragMode, 236, false, int32_t),
    PASS_LET(DragMode, 236, false, "l", runtime::CLng),
    PASS_GET(Enabled, -514, false, bool),
    PASS_LET(Enabled, -514, false, "b", runtime::CBool),
    PASS_GET(FullRepaint, 237, false, bool),
    PASS_LET(FullRepaint, 237, false, "b", runtime::CBool),
    {"Font", MemberKind::Get, -512, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       // Font is the one property here that carries an object, and the only one with a Set entry
       // besides its Let. The Let stands first in the table, so a call that gives both put flags
       // gets the Let.
       std::shared_ptr<runtime::Object> v;
       const HRESULT hr = x.get_Font(v);
       r = v;
       return hr;
     }},
    {"Font", MemberKind::Let, -512, false, "o", [](TVQChartX& x, Args& a, Variant&) { return x.put_Font(a[0].AsObject()); }},
    {"Font", MemberKind::Set, -512, false, "o",
     [](TVQChartX& x, Args& a, Variant&) { return x.putref_Font(a[0].AsObject()); }},
    PASS_GET(Locked, 238, false, bool),
    PASS_LET(Locked, 238, false, "b", runtime::CBool),
    PASS_GET(ParentBackground, 239, false, bool),
    PASS_LET(ParentBackground, 239, false, "b", runtime::CBool),
    PASS_GET(ParentColor, 240, false, bool),
    PASS_LET(ParentColor, 240, false, "b", runtime::CBool),
    PASS_GET(ParentCtl3D, 241, false, bool),
    PASS_LET(ParentCtl3D, 241, false, "b", runtime::CBool),
    PASS_GET(Visible, 242, false, bool),
    PASS_LET(Visible, 242, false, "b", runtime::CBool),
    PASS_GET(DoubleBuffered, 243, true, bool),
    PASS_LET(DoubleBuffered, 243, true, "b", runtime::CBool),
    PASS_GET(AlignDisabled, 244, true, bool),
    PASS_GET(VisibleDockClientCount, 245, true, int32_t),
#undef PASS_GET
#undef PASS_LET
    {"DrawTextBiDiModeFlagsReadingOnly", MemberKind::Method, 246, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       int32_t v = 0;
       const HRESULT hr = x.DrawTextBiDiModeFlagsReadingOnly(v);
       r = v;
       return hr;
     }},
    {"InitiateAction", MemberKind::Method, 247, false, "", [](TVQChartX& x, Args&, Variant&) { return x.InitiateAction(); }},
    {"IsRightToLeft", MemberKind::Method, 248, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.IsRightToLeft(v);
       r = v;
       return hr;
     }},
    {"UseRightToLeftReading", MemberKind::Method, 249, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.UseRightToLeftReading(v);
       r = v;
       return hr;
     }},
    {"UseRightToLeftScrollBar", MemberKind::Method, 250, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.UseRightToLeftScrollBar(v);
       r = v;
       return hr;
     }},
    {"SetSubComponent", MemberKind::Method, 251, false, "b",
     [](TVQChartX& x, Args& a, Variant&) { return x.SetSubComponent(runtime::CBool(a[0])); }},
    {"AboutBox", MemberKind::Method, -552, false, "", [](TVQChartX& x, Args&, Variant&) { return x.AboutBox(); }},
    {"BeginColumnUpdate", MemberKind::Method, 252, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.BeginColumnUpdate(v);
       r = v;
       return hr;
     }},
    {"EndColumnUpdate", MemberKind::Method, 253, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       bool v = false;
       const HRESULT hr = x.EndColumnUpdate(v);
       r = v;
       return hr;
     }},
    {"DataAddColumnOrder", MemberKind::Method, 254, false, "ss",
     [](TVQChartX& x, Args& a, Variant& r) {
       bool v = false;
       const HRESULT hr = x.DataAddColumnOrder(Str(a[0]), Str(a[1]), v);
       r = v;
       return hr;
     }},
    {"RunMode", MemberKind::Get, 255, true, "",
     [](TVQChartX& x, Args&, Variant& r) {
       // The lookups scan the whole table by number or name, so an entry's place matters only
       // among entries that share a number. Get and Let of one property must carry the same
       // number, because a name is resolved to a number before the kind is considered.
       int32_t v = 0;
       const HRESULT hr = x.get_RunMode(v);
       r = v;
       return hr;
     }},
    {"RunMode", MemberKind::Let, 255, true, "l",
     [](TVQChartX& x, Args& a, Variant&) { return x.put_RunMode(runtime::CLng(a[0])); }},
    {"FileVersion", MemberKind::Method, 256, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       std::string v;
       const HRESULT hr = x.FileVersion(v);
       r = v;
       return hr;
     }},
    {"CurrentChartInstallType", MemberKind::Method, 257, false, "",
     [](TVQChartX& x, Args&, Variant& r) {
       std::string v;
       const HRESULT hr = x.CurrentChartInstallType(v);
       r = v;
       return hr;
     }},
}};

// The flags are a bit mask and may hold several kinds at once, so each kind tests its own bit
// instead of comparing for equality. With DISPATCH_METHOD and DISPATCH_PROPERTYGET both set,
// Method and Get entries pass while Let and Set entries do not.
bool KindAllows(MemberKind kind, int32_t flags) {
  switch (kind) {
    case MemberKind::Get: return (flags & DISPATCH_PROPERTYGET) != 0;
    case MemberKind::Let: return (flags & DISPATCH_PROPERTYPUT) != 0;
    case MemberKind::Set: return (flags & DISPATCH_PROPERTYPUTREF) != 0;
    case MemberKind::Method: return (flags & DISPATCH_METHOD) != 0;
  }
  // Reached only if kind holds a value outside the four enumerators; such an entry matches no
  // call.
  return false;
}

// The entry of the member that the call asks for: a method before a get
// when both flags are given, as a script's call of a name without
// arguments does.
const MemberEntry* FindEntry(int32_t dispId, int32_t flags) {
  // Stays null when the number is unknown or when the member exists but not in the requested kind.
  // Callers pass the null on to Dispatch, which turns it into DISP_E_MEMBERNOTFOUND.
  const MemberEntry* found = nullptr;
  for (const MemberEntry& entry : kMembers) {
    if (entry.DispId != dispId || !KindAllows(entry.Kind, flags)) continue;
    // The first match is kept unless a later one is a method. For Font, -512, with both put flags
    // set, the Let is found first and the Set that follows does not replace it.
    if (!found || entry.Kind == MemberKind::Method) found = &entry;
  }
  return found;
}

// Reads the source through its member names, so any object that answers to these seven works, not
// just OleFont. A null source raises an error, which put_Font's guard turns into E_FAIL.
void CopyFont(const std::shared_ptr<runtime::Object>& source, PanelFont& target) {
  if (!source) runtime::RaisePlatformError(runtime::errObjectNotSet, "VQChartX.Font");
  // The values are gathered in a local font and moved to the target only at the end. If one read
  // or conversion raises, say Size after Name was already read, the panel's font keeps all its old
  // values instead of a mixture.
  PanelFont font;
  font.Name = runtime::CStr(runtime::CallByName(source, "Name"));
  font.Size = runtime::CDbl(runtime::CallByName(source, "Size"));
  font.Bold = runtime::CBool(runtime::CallByName(source, "Bold"));
  font.Italic = runtime::CBool(runtime::CallByName(source, "Italic"));
  font.Underline = runtime::CBool(runtime::CallByName(source, "Underline"));
  font.Strikethrough = runtime::CBool(runtime::CallByName(source, "Strikethrough"));
  font.Charset = runtime::CInt(runtime::CallByName(source, "Charset"));
  target = std::move(font);
}

}  // namespace

// The span points into the static table, so it stays valid for the life of the program and callers
// need not copy the entries.
std::span<const MemberEntry> IVQChartXMembers() { return kMembers; }

// ----- the font object

Variant OleFont::Invoke(std::string_view member, std::vector<Variant>& args) {
  // The argument count alone tells a read from a write: none reads the member, one assigns it.
  // More than one is refused before the name is even looked at.
  if (args.size() > 1) runtime::RaisePlatformError(runtime::errWrongArgumentCount, "Font");
  const bool let = args.size() == 1;
  PanelFont& font = *font_;
  // One helper serves fields of different types, as both the field and the converter are generic.
  // The conversion finishes before the assignment, so a value that cannot be converted leaves the
  // field as it was. A write returns an empty variant, a read returns the field's value.
  auto property = [&](auto& field, auto convert) -> Variant {
    if (let) {
      field = convert(args[0]);
      return {};
    }
    return Variant(field);
  };
  if (runtime::SameName(member, "Name")) return property(font.Name, [](const Variant& v) { return runtime::CStr(v); });
  if (runtime::SameName(member, "Size")) return property(font.Size, [](const Variant& v) { return runtime::CDbl(v); });
  if (runtime::SameName(member, "Bold")) return property(font.Bold, [](const Variant& v) { return runtime::CBool(v); });
  if (runtime::SameName(member, "Italic")) {
    return property(font.Italic, [](const Variant& v) { return runtime::CBool(v); });
  }
  if (runtime::SameName(member, "Underline")) {
    return property(font.Underline, [](const Variant& v) { return runtime::CBool(v); });
  }
  if (runtime::SameName(member, "Strikethrough")) {
    return property(font.Strikethrough, [](const Variant& v) { return runtime::CBool(v); });
  }
  if (runtime::SameName(member, "Charset")) {
    return property(font.Charset, [](const Variant& v) { return runtime::CInt(v); });
  }
  // A name that is none of the seven font members is left to the base class, with the arguments
  // untouched.
  return Object::Invoke(member, args);
}

// ----- construction and events

TVQChartX::TVQChartX() : panel_(std::make_unique<TVQChart>()) { InitializeControl(); }

TVQChartX::~TVQChartX() = default;

// Connects the panel's callbacks to the event sink. The callbacks hold a plain this pointer, which
// works because this object owns the panel through panel_; a panel handed on to outlive this
// object would need them cleared first. They test sink_ at the moment of the event, so a sink may
// be connected after construction.
void TVQChartX::InitializeControl() {
  // The event's parameters work in both directions: they are packed into variants, offered to the
  // handler and read back. If the panel proposes 640 by 480 and the handler changes the first
  // argument to 600, newWidth becomes 600 and newHeight stays 480. Without a sink the proposed
  // values stand.
  panel_->OnCanResize = [this](int32_t& newWidth, int32_t& newHeight, bool& resize) {
    if (!sink_) return;
    Args args{newWidth, newHeight, resize};
    Fire(dispOnCanResize, args);
    newWidth = runtime::CLng(args[0]);
    newHeight = runtime::CLng(args[1]);
    resize = runtime::CBool(args[2]);
  };
  // All four limits have the same type, so the compiler will not notice a swap. The order of
  // packing and of reading back must stay the same: minimum width, minimum height, maximum width,
  // maximum height.
  panel_->OnConstrainedResize = [this](int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth, int32_t& maxHeight) {
    if (!sink_) return;
    Args args{minWidth, minHeight, maxWidth, maxHeight};
    Fire(dispOnConstrainedResize, args);
    minWidth = runtime::CLng(args[0]);
    minHeight = runtime::CLng(args[1]);
    maxWidth = runtime::CLng(args[2]);
    maxHeight = runtime::CLng(args[3]);
  };
  // Builds a callback for an event without arguments. The inner lambda copies dispId, because the
  // parameter of the outer one is gone by the time the event fires.
  const auto plain = [this](int32_t dispId) {
    return [this, dispId] {
      if (!sink_) return;
      Args args;
      Fire(dispId, args);
    };
  };
  panel_->OnClick = plain(dispOnClick);
  panel_->OnDblClick = plain(dispOnDblClick);
  panel_->OnResize = plain(dispOnResize);
}

// Expects a connected sink; the callbacks check for that before they call. The local shared
// pointer keeps the sink alive for the whole call even if the handler disconnects or replaces
// sink_ meanwhile. Changes the handler made to args before failing remain there for the caller to
// read back.
void TVQChartX::Fire(int32_t dispId, std::vector<Variant>& args) noexcept {
  // The page's failing handler does not reach the panel: a fired event's
  // result is not looked at.
  const std::shared_ptr<IVQChartXEvents> sink = sink_;
  try {
    sink->Invoke(dispId, args);
  } catch (...) {
  }
}

// ----- the guard and dispatch

template <class F>
HRESULT TVQChartX::Guard(F&& body) noexcept {
  // Turns exceptions into return codes, so that none crosses the member boundary. Whatever the
  // error was, the caller gets E_FAIL, and the text is left in errorInfo_ with the ProgID as its
  // source. A ComError's own code is not passed on. Success does not clear errorInfo_, so its
  // content means something only directly after a failed call.
  try {
    body();
    return S_OK;
  } catch (const runtime::ComError& e) {
    errorInfo_ = {std::string(kProgId), e.Description()};
  } catch (const std::exception& e) {
    errorInfo_ = {std::string(kProgId), e.what()};
  } catch (...) {
    errorInfo_ = {std::string(kProgId), "Unexpected failure"};
  }
  return E_FAIL;
}

// The first entry with the name is enough, since the Get, Let and Set of a property share one
// number.
int32_t TVQChartX::DispIdOf(std::string_view name) {
  for (const MemberEntry& entry : kMembers) {
    if (runtime::SameName(entry.Name, name)) return entry.DispId;
  }
  return DISPID_UNKNOWN;
}

// Two results have to be told apart. The outer guard catches what goes wrong before the typed
// member runs: a wrong argument count, or a conversion in the entry that raises. The typed members
// return their own failure as memberResult while hr stays S_OK, so the last line passes on
// whichever one failed. In both cases a guard has already filled errorInfo_.
HRESULT TVQChartX::Dispatch(const MemberEntry* entry, std::vector<Variant>& args, Variant& result) {
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  HRESULT memberResult = S_OK;
  const HRESULT hr = Guard([&] {
    // There are no optional arguments: the count must equal the signature's length. A getter has
    // an empty signature, so even one argument is an error.
    if (args.size() != entry->Arguments.size()) {
      runtime::RaisePlatformError(runtime::errWrongArgumentCount, std::string(entry->Name));
    }
    memberResult = entry->Call(*this, args, result);
  });
  return hr != S_OK ? hr : memberResult;
}

// The kind parameter is the mask of DISPATCH_ flags. An unknown name gives DISP_E_UNKNOWNNAME,
// whereas a known name without the requested kind, such as a put of InUpdate, gives
// DISP_E_MEMBERNOTFOUND.
HRESULT TVQChartX::InvokeByName(std::string_view name, int32_t kind, std::vector<Variant>& args, Variant& result) {
  const int32_t dispId = DispIdOf(name);
  if (dispId == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  return Dispatch(FindEntry(dispId, kind), args, result);
}

// Skips the name lookup, so an unknown number and an unsupported kind both come back as
// DISP_E_MEMBERNOTFOUND.
HRESULT TVQChartX::InvokeByDispId(int32_t dispId, int32_t kind, std::vector<Variant>& args, Variant& result) {
  return Dispatch(FindEntry(dispId, kind), args, result);
}

// This form of call has no flags, so the kind is inferred: a method if there is one, then a put
// when exactly one argument is given, then a get. Caption with one argument therefore assigns and
// without arguments reads. InUpdate with one argument has no put, falls through to the get and
// fails on the argument count. Names that are not in the table go to the base class.
Variant TVQChartX::Invoke(std::string_view member, std::vector<Variant>& args) {
  const int32_t dispId = DispIdOf(member);
  if (dispId == DISPID_UNKNOWN) return Object::Invoke(member, args);
  const MemberEntry* entry = FindEntry(dispId, DISPATCH_METHOD);
  // Asks only for a Let, never a Set. For Font this makes no difference, because putref_Font does
  // the same as put_Font.
  if (!entry && args.size() == 1) entry = FindEntry(dispId, DISPATCH_PROPERTYPUT);
  if (!entry) entry = FindEntry(dispId, DISPATCH_PROPERTYGET);
  Variant result;
  const HRESULT hr = Dispatch(entry, args, result);
  if (hr == DISP_E_MEMBERNOTFOUND) return Object::Invoke(member, args);
  // Callers of Invoke expect exceptions, so the failure code is turned back into one. The source
  // and text come from errorInfo_, which the guard filled during this same call.
  if (hr != S_OK) throw runtime::ComError(hr, errorInfo_.Source, errorInfo_.Description);
  return result;
}

// ----- IObjectSafety

HRESULT TVQChartX::GetInterfaceSafetyOptions(std::string_view iid, uint32_t& supported, uint32_t& enabled) const {
  // The interface id only decides whether the question is answered. The options themselves are
  // kept once for the object, not separately for each interface. For an unknown id both outputs
  // are zeroed, so the caller never reads stale bits.
  if (!Supports(iid)) {
    supported = 0;
    enabled = 0;
    return E_NOINTERFACE;
  }
  supported = kSafetyOptions;
  // The setter stores bits without comparing them with the supported set, so they are limited
  // here; enabled is then always a subset of supported.
  enabled = safetyOptions_ & kSafetyOptions;
  return S_OK;
}

HRESULT TVQChartX::SetInterfaceSafetyOptions(std::string_view iid, uint32_t optionSetMask, uint32_t enabledOptions) {
  if (!Supports(iid)) return E_NOINTERFACE;
  safetyOptions_ = optionSetMask & enabledOptions;
  return S_OK;
}

// ----- chart settings

HRESULT TVQChartX::get_ChartMode(int32_t& value) {
  // The typed properties share this shape: the panel does the work and the guard reports an
  // exception as E_FAIL. When the panel raises, the assignment does not happen and value keeps
  // what the caller passed in.
  return Guard([&] { value = panel_->ChartMode(); });
}
HRESULT TVQChartX::put_ChartMode(int32_t value) {
  return Guard([&] { panel_->ChartMode(value); });
}
HRESULT TVQChartX::get_Grouping(bool& value) {
  return Guard([&] { value = panel_->Grouping(); });
}
HRESULT TVQChartX::put_Grouping(bool value) {
  return Guard([&] { panel_->Grouping(value); });
}
HRESULT TVQChartX::get_GroupBy(std::string& value) {
  return Guard([&] { value = panel_->GroupBy(); });
}
HRESULT TVQChartX::put_GroupBy(std::string_view value) {
  return Guard([&] { panel_->GroupBy(value); });
}
HRESULT TVQChartX::get_Sorting(bool& value) {
  return Guard([&] { value = panel_->Sorting(); });
}
HRESULT TVQChartX::put_Sorting(bool value) {
  return Guard([&] { panel_->Sorting(value); });
}
HRESULT TVQChartX::get_SortBy(std::string& value) {
  return Guard([&] { value = panel_->SortBy(); });
}
HRESULT TVQChartX::put_SortBy(std::string_view value) {
  return Guard([&] { panel_->SortBy(value); });
}
HRESULT TVQChartX::get_View(int32_t& value) {
  return Guard([&] { value = panel_->View(); });
}
HRESULT TVQChartX::put_View(int32_t value) {
  return Guard([&] { panel_->View(value); });
}
HRESULT TVQChartX::get_VisibleObservation(int16_t& value) {
  return Guard([&] { value = panel_->VisibleObservation(); });
}
HRESULT TVQChartX::put_VisibleObservation(int16_t value) {
  return Guard([&] { panel_->VisibleObservation(value); });
}
HRESULT TVQChartX::get_VisibleObjects(int16_t& value) {
  return Guard([&] { value = panel_->VisibleObjects(); });
}
HRESULT TVQChartX::put_VisibleObjects(int16_t value) {
  return Guard([&] { panel_->VisibleObjects(value); });
}
HRESULT TVQChartX::get_Swappable(bool& value) {
  return Guard([&] { value = panel_->Swappable(); });
}
HRESULT TVQChartX::put_Swappable(bool value) {
  return Guard([&] { panel_->Swappable(value); });
}
HRESULT TVQChartX::get_InUpdate(bool& value) {
  return Guard([&] { value = panel_->InUpdate(); });
}
HRESULT TVQChartX::get_GridFilter(bool& value) {
  return Guard([&] { value = panel_->GridFilter(); });
}
HRESULT TVQChartX::put_GridFilter(bool value) {
  return Guard([&] { panel_->GridFilter(value); });
}
HRESULT TVQChartX::get_GridGrouping(bool& value) {
  return Guard([&] { value = panel_->GridGrouping(); });
}
HRESULT TVQChartX::put_GridGrouping(bool value) {
  return Guard([&] { panel_->GridGrouping(value); });
}
HRESULT TVQChartX::get_RunMode(int32_t& value) {
  return Guard([&] { value = panel_->RunMode(); });
}
HRESULT TVQChartX::put_RunMode(int32_t value) {
  return Guard([&] { panel_->RunMode(value); });
}

// ----- saved reports and templates

HRESULT TVQChartX::GetReportXML(bool withData, Variant& reportData) {
  // The text is built in a local and moved out only after the panel has succeeded, so a failure
  // leaves reportData alone. In a dispatched call reportData is the second element of the argument
  // list, so the report comes back through that argument and not through the result variant.
  return Guard([&] {
    std::string text;
    panel_->GetReportXML(withData, text);
    reportData = std::move(text);
  });
}

HRESULT TVQChartX::SetReportXML(const Variant& reportData) {
  // The conversion to text runs inside the guard, so a variant that cannot become a string is
  // reported as E_FAIL even when this method is called directly and not through Dispatch.
  return Guard([&] { panel_->SetReportXML(runtime::CStr(reportData)); });
}

HRESULT TVQChartX::SetTemplate(const Variant& templateText) {
  // Unlike the report calls, the template calls go past the panel and work on its chart object.
  return Guard([&] { HexToTemplate(panel_->Chart(), runtime::CStr(templateText)); });
}

HRESULT TVQChartX::GetTemplate(Variant& templateText) {
  return Guard([&] {
    std::string text;
    TemplateToHex(panel_->Chart(), text);
    templateText = std::move(text);
  });
}

// ----- data

HRESULT TVQChartX::DataColumnsClear() {
  return Guard([&] { panel_->DataColumnsClear(); });
}
HRESULT TVQChartX::DataClear() {
  return Guard([&] { panel_->DataClear(); });
}
HRESULT TVQChartX::DataColumnAdd(std::string_view columnName, std::string_view displayLabel, int32_t fieldType,
                                 int32_t length, int32_t netFunction, int32_t timeFunction, std::string_view format,
                                 bool visible, int32_t axis, int32_t order, bool& result) {
  // Several neighbouring parameters are int32_t, so two swapped ones would compile without a
  // warning. The order has to agree in three places: the table entry, this signature and the
  // panel's own method.
  return Guard([&] {
    result = panel_->DataColumnAdd(columnName, displayLabel, fieldType, length, netFunction, timeFunction, format,
                                   visible, axis, order);
  });
}
HRESULT TVQChartX::DataSetValue(std::string_view columnName, const Variant& value, bool& result) {
  // The data methods answer on two levels. E_FAIL means the panel raised an exception and result
  // was not written; with S_OK, result holds the panel's own answer, which may still be false. A
  // caller has to check both.
  return Guard([&] { result = panel_->DataSetValue(columnName, value); });
}
HRESULT TVQChartX::DataAddRow(bool& result) {
  return Guard([&] { result = panel_->DataAddRow(); });
}
HRESULT TVQChartX::DataAddRowData(std::string_view dataString, std::string_view sep, bool& result) {
  return Guard([&] { result = panel_->DataAddRowData(dataString, sep); });
}
HRESULT TVQChartX::DataPost(bool& result) {
  return Guard([&] { result = panel_->DataPost(); });
}
HRESULT TVQChartX::DataColumnCount(int32_t& result) {
  return Guard([&] { result = panel_->DataColumnCount(); });
}
HRESULT TVQChartX::BeginUpdate(bool& result) {
  return Guard([&] { result = panel_->BeginUpdate(); });
}
HRESULT TVQChartX::EndUpdate(bool& result) {
  return Guard([&] { result = panel_->EndUpdate(); });
}
HRESULT TVQChartX::BeginColumnUpdate(bool& result) {
  return Guard([&] { result = panel_->BeginColumnUpdate(); });
}
HRESULT TVQChartX::EndColumnUpdate(bool& result) {
  return Guard([&] { result = panel_->EndColumnUpdate(); });
}
HRESULT TVQChartX::DataAddColumnOrder(std::string_view columns, std::string_view sep, bool& result) {
  return Guard([&] { result = panel_->DataAddColumnOrder(columns, sep); });
}
HRESULT TVQChartX::FileVersion(std::string& result) {
  // Called on the class, not on panel_, so the answer does not depend on this object's panel.
  return Guard([&] { result = TVQChart::FileVersion(); });
}
HRESULT TVQChartX::CurrentChartInstallType(std::string& result) {
  return Guard([&] { result = TVQChart::CurrentChartInstallType(); });
}

// ----- the panel's window

PLOTPANEL_PASS_THROUGH(Alignment, int32_t, Alignment)
PLOTPANEL_PASS_THROUGH(AutoSize, bool, AutoSize)
PLOTPANEL_PASS_THROUGH(BevelInner, int32_t, BevelInner)
PLOTPANEL_PASS_THROUGH(BevelOuter, int32_t, BevelOuter)
PLOTPANEL_PASS_THROUGH(BorderStyle, int32_t, BorderStyle)
PLOTPANEL_PASS_THROUGH(Color, int32_t, Color)
PLOTPANEL_PASS_THROUGH(Ctl3D, bool, Ctl3D)
PLOTPANEL_PASS_THROUGH(UseDockManager, bool, UseDockManager)
PLOTPANEL_PASS_THROUGH(DockSite, bool, DockSite)
PLOTPANEL_PASS_THROUGH(DragCursor, int16_t, DragCursor)
PLOTPANEL_PASS_THROUGH(DragMode, int32_t, DragMode)
PLOTPANEL_PASS_THROUGH(Enabled, bool, Enabled)
PLOTPANEL_PASS_THROUGH(FullRepaint, bool, FullRepaint)
PLOTPANEL_PASS_THROUGH(Locked, bool, Locked)
PLOTPANEL_PASS_THROUGH(ParentBackground, bool, ParentBackground)
PLOTPANEL_PASS_THROUGH(ParentColor, bool, ParentColor)
PLOTPANEL_PASS_THROUGH(ParentCtl3D, bool, ParentCtl3D)
PLOTPANEL_PASS_THROUGH(Visible, bool, Visible)
PLOTPANEL_PASS_THROUGH(DoubleBuffered, bool, DoubleBuffered)
#undef PLOTPANEL_PASS_THROUGH

HRESULT TVQChartX::get_Caption(std::string& value) {
  // Caption is written out by hand because the pass-through macro uses one type for both
  // accessors, while here the getter fills a std::string and the setter takes a string_view.
  return Guard([&] { value = panel_->Properties().Caption; });
}
HRESULT TVQChartX::put_Caption(std::string_view value) {
  return Guard([&] { panel_->Properties().Caption = std::string(value); });
}
HRESULT TVQChartX::get_Font(std::shared_ptr<runtime::Object>& value) {
  // A new wrapper is made on each read, so two reads of Font give two different objects and
  // comparing them for identity tells nothing.
  return Guard([&] { value = std::make_shared<OleFont>(panel_->Properties().Font); });
}
HRESULT TVQChartX::put_Font(const std::shared_ptr<runtime::Object>& value) {
  // The values are copied into the existing font and the pointer in Properties() is not replaced,
  // so it stays the same one that get_Font builds its wrappers on.
  return Guard([&] { CopyFont(value, *panel_->Properties().Font); });
}
// Assigning by reference also copies. The panel does not hold on to the caller's object, so that
// object may be released afterwards.
HRESULT TVQChartX::putref_Font(const std::shared_ptr<runtime::Object>& value) { return put_Font(value); }
// This and the other members with fixed answers skip the guard, since they touch no panel state
// and nothing in them can throw.
HRESULT TVQChartX::get_AlignDisabled(bool& value) {
  value = false;  // the panel never disables its alignment
  return S_OK;
}
HRESULT TVQChartX::get_VisibleDockClientCount(int32_t& value) {
  value = 0;  // nothing docks into the panel
  return S_OK;
}
HRESULT TVQChartX::DrawTextBiDiModeFlagsReadingOnly(int32_t& result) {
  result = 0;  // left to right
  return S_OK;
}
// Accepted for callers that expect the method; it succeeds without doing anything.
HRESULT TVQChartX::InitiateAction() { return S_OK; }
// The three right-to-left queries must agree with each other and with the zero flags from
// DrawTextBiDiModeFlagsReadingOnly. Support for the other direction would mean changing all four
// together.
HRESULT TVQChartX::IsRightToLeft(bool& result) {
  result = false;
  return S_OK;
}
HRESULT TVQChartX::UseRightToLeftReading(bool& result) {
  result = false;
  return S_OK;
}
HRESULT TVQChartX::UseRightToLeftScrollBar(bool& result) {
  result = false;
  return S_OK;
}
// Only stores the flag in the window properties. The member table has no matching getter, so a
// script can set it but not read it back.
HRESULT TVQChartX::SetSubComponent(bool isSubComponent) {
  return Guard([&] { panel_->Properties().SubComponent = isSubComponent; });
}

// The factory makes a separate object, with its own panel, each time it is called. The object is
// built in place by make_shared, so the this pointer its constructor gives to the panel's
// callbacks stays correct. The ProgID registered here is also the source name in the error
// information.
void RegisterClasses() {
  runtime::RegisterClass(kProgId, [] { return std::make_shared<TVQChartX>(); });
}

}  // namespace plotpanel
