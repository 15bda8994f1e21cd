/*
 * Turns calls by name from remote clients into calls on one Application and its objects. Handle
 * resolves the object name to a live model object, picks the branch for its class, checks the
 * argument count and converts the result to JSON. Objects in a result go back as handles belonging
 * to that client, and handles in arguments are resolved the same way. While a macro runs, calls
 * other than Release are refused. After a dispatched call, the optional desktop window is brought
 * in line with the application's caption and visibility.
 */
#include "spreadsheet/application_server.hpp"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/ipc_args.hpp"
#include "runtime/ipc_object.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

namespace {

using runtime::SameName;
using runtime::Variant;
using runtime::ipc::ClientId;
using runtime::ipc::Json;

constexpr const char* kSource = "sheetapp";
constexpr const char* kApplicationObject = "Application";

[[noreturn]] void RaiseDisconnected(const std::string& object) {
  runtime::RaisePlatformError(runtime::errObjectDisconnected, std::string(kSource) + "." + object);
}

[[noreturn]] void RaiseNoMember(std::string_view className, std::string_view member) {
  runtime::RaisePlatformError(runtime::errMemberNotSupported, std::string(kSource) + "." + std::string(className),
                              std::string(runtime::PlatformErrorText(runtime::errMemberNotSupported)) + ": " +
                                  std::string(member));
}

[[noreturn]] void RaiseArgumentCount(std::string_view member) {
  runtime::RaisePlatformError(runtime::errWrongArgumentCount, std::string(kSource) + "." + std::string(member));
}

// The name becomes part of the handle and of the error for an unknown member. A class missing from
// this chain is handed out as "Object", and Handle has no members for it.
std::string ClassOf(const runtime::Object& object) {
  if (dynamic_cast<const Application*>(&object)) return "Application";
  if (dynamic_cast<const Workbooks*>(&object)) return "Workbooks";
  if (dynamic_cast<const Workbook*>(&object)) return "Workbook";
  if (dynamic_cast<const Sheets*>(&object)) return "Sheets";
  if (dynamic_cast<const Worksheet*>(&object)) return "Worksheet";
  if (dynamic_cast<const Range*>(&object)) return "Range";
  if (dynamic_cast<const Styles*>(&object)) return "Styles";
  return "Object";
}

// An object that no longer exists in the model is disconnected.
void CheckAlive(runtime::Object& object, const std::string& name) {
  // A client's handle keeps the C++ object in existence after the model has dropped it, so the
  // flags in its state decide, not the pointer.
  if (auto* book = dynamic_cast<Workbook*>(&object); book && book->State().closed) RaiseDisconnected(name);
  if (auto* sheet = dynamic_cast<Worksheet*>(&object)) {
    if (sheet->State().deleted) RaiseDisconnected(name);
    // A sheet that was not deleted itself is still gone once its workbook is closed or no longer
    // exists.
    const WorkbookPtr owner = sheet->Parent();
    if (!owner || owner->State().closed) RaiseDisconnected(name);
  }
  // A range is checked through its sheet, and so through the workbook too.
  if (auto* range = dynamic_cast<Range*>(&object); range && range->Sheet()) CheckAlive(*range->Sheet(), name);
}

using runtime::ipc::Arguments;

// A property: read with no argument, set with one value.
template <class Get, class Let>
Json ValueProperty(Arguments& args, Get get, Let let) {
  return runtime::ipc::Property(args, get, [&](Arguments& given) { let(given.At(0)); });
}

// By position or by name, as a collection's default member takes it.
template <class Collection>
auto ItemOf(Collection& collection, const Variant& key) {
  // The type of the key decides, not its content: the string "2" looks for an item named 2, the
  // number 2 for the second position.
  if (VarType(key) == runtime::vbString) return collection.Item(runtime::CStr(key));
  return collection.Item(runtime::CLng(key));
}

}  // namespace

ApplicationServer::ApplicationServer(ApplicationPtr app, ApplicationServerOptions options)
    : app_(std::move(app)), options_(options) {
  // The model is hidden to match the window, which is created hidden, and shownVisible_, which
  // starts false.
  app_->Visible(false);
  if (options_.window) window_.emplace(kApplicationWindowClass, kDefaultCaption, 0, false);
  shownCaption_ = kDefaultCaption;
}

ApplicationServer::~ApplicationServer() = default;

runtime::ui::WindowHandle ApplicationServer::Window() const { return window_ ? window_->Handle() : 0; }

void ApplicationServer::OnClose(std::function<void()> handler) {
  // Without a window there can be no close request, so the handler is dropped.
  if (window_) window_->OnClose(std::move(handler));
}

size_t ApplicationServer::HandleCount() const { return handles_.Count(); }

void ApplicationServer::ClientGone(ClientId client) { handles_.ClientGone(client); }

// "Application" is a fixed name that needs no handle. Other names are looked up among this
// client's own handles, so a handle given to another client is not found here. A found object must
// also still exist in the model.
std::shared_ptr<runtime::Object> ApplicationServer::Resolve(ClientId client, const std::string& object) {
  if (SameName(object, kApplicationObject)) return app_;
  if (auto found = handles_.Find(client, object)) {
    CheckAlive(*found, object);
    return found;
  }
  runtime::RaisePlatformError(runtime::errObjectRequired, kSource,
                              std::string(runtime::PlatformErrorText(runtime::errObjectRequired)) + ": \"" + object +
                                  "\" is no object of this client");
}

std::string ApplicationServer::HandOut(ClientId client, const std::shared_ptr<runtime::Object>& object) {
  // The application goes out under its fixed name, so it takes no entry in the handle table and
  // needs no release.
  if (object == app_) return kApplicationObject;
  return handles_.HandOut(client, ClassOf(*object), object);
}

Json ApplicationServer::Result(ClientId client, const Variant& value) {
  runtime::ipc::ObjectRefs refs;
  // Called back by ToJson for an object in the value, so a handle is made only when a result
  // really contains one.
  refs.handleOf = [this, client](const std::shared_ptr<runtime::Object>& object) { return HandOut(client, object); };
  return runtime::ipc::ToJson(value, &refs);
}

// Must not throw, because it runs from a destructor that may be unwinding another error. The shown
// values are updated only after the window accepted the change, so a failed step is tried again on
// the next call. Clearing shownCaption_ forces this for the caption, since the caption computed
// here is never empty.
void ApplicationServer::SyncWindow() noexcept {
  if (!window_) return;
  try {
    const std::string caption = app_->Caption().empty() ? kDefaultCaption : app_->Caption();
    if (caption != shownCaption_) {
      window_->Caption(caption);
      shownCaption_ = caption;
    }
    if (app_->Visible() != shownVisible_) {
      window_->Visible(app_->Visible());
      shownVisible_ = app_->Visible();
    }
  } catch (...) {
    // The desktop file busy for long: the next call shows the state again.
    shownCaption_.clear();
  }
}

Json ApplicationServer::Handle(ClientId client, const std::string& object, const std::string& member,
                               const Json& args) {
  // Handled before the macro check and before Resolve, so a client can drop a handle while a macro
  // runs and also when its object is already closed or deleted.
  if (SameName(member, "Release")) {
    handles_.Release(client, object);
    return nullptr;
  }
  // A busy application refuses calls at once instead of queueing them.
  if (MacroRunning()) runtime::RaisePlatformError(runtime::errCallRejected, kSource);

  const std::shared_ptr<runtime::Object> target = Resolve(client, object);
  // The window follows the application, whatever a call or macro changed.
  struct Sync {
    ApplicationServer& server;
    // Runs on every way out of the dispatch, including a raised error, since a failing call or
    // macro may already have changed the caption or visibility.
    ~Sync() { server.SyncWindow(); }
  } sync{*this};
  if (target == app_) return CallApplication(client, member, args);

  runtime::ipc::ObjectRefs refs;
  // Handles among the arguments pass the same ownership and liveness checks as the target object.
  refs.objectOf = [this, client](const std::string& handle) { return Resolve(client, handle); };
  Arguments a(args, refs, kSource, member);
  const auto result = [&](const Variant& value) { return Result(client, value); };

  if (auto* books = dynamic_cast<Workbooks*>(target.get())) {
    if (SameName(member, "Open")) {
      // The two numbers are the least and the most arguments allowed. The count is checked before
      // the model is touched, so a wrong call has no effect.
      a.Expect(1, 1);
      return result(books->Open(runtime::CStr(a.At(0))));
    }
    if (SameName(member, "OpenText")) {
      a.Expect(1, 1);
      return result(books->OpenText(runtime::CStr(a.At(0))));
    }
    if (SameName(member, "Add")) {
      a.Expect(0, 0);
      return result(books->Add());
    }
    if (SameName(member, "Count")) {
      a.Expect(0, 0);
      return books->Count();
    }
    if (SameName(member, "Item")) {
      a.Expect(1, 1);
      return result(ItemOf(*books, a.At(0)));
    }
    if (SameName(member, "Close")) {
      a.Expect(0, 0);
      books->Close();
      return nullptr;
    }
    RaiseNoMember("Workbooks", member);
  }
  if (auto* book = dynamic_cast<Workbook*>(target.get())) {
    if (SameName(member, "Name")) {
      a.Expect(0, 0);
      return book->Name();
    }
    if (SameName(member, "FullName")) {
      a.Expect(0, 0);
      return book->FullName();
    }
    if (SameName(member, "Path")) {
      a.Expect(0, 0);
      return book->Path();
    }
    if (SameName(member, "Close")) {
      a.Expect(0, 1);
      // Without an argument SaveChanges counts as False; Given is tested first so that a missing
      // argument is not converted.
      book->Close(a.Given(0) && runtime::CBool(a.At(0)));
      return nullptr;
    }
    if (SameName(member, "ActiveSheet")) {
      a.Expect(0, 0);
      return result(book->ActiveSheet());
    }
    // Both names lead to the same collection. With an argument the item itself is returned, which
    // saves the client a second call and a handle for the collection.
    if (SameName(member, "Sheets") || SameName(member, "Worksheets")) {
      a.Expect(0, 1);
      if (a.Count() == 1) return result(ItemOf(*book->Sheets(), a.At(0)));
      return result(book->Sheets());
    }
    if (SameName(member, "Styles")) {
      a.Expect(0, 0);
      return result(book->Styles());
    }
    if (SameName(member, "Activate")) {
      a.Expect(0, 0);
      book->Activate();
      return nullptr;
    }
    RaiseNoMember("Workbook", member);
  }
  if (auto* sheets = dynamic_cast<Sheets*>(target.get())) {
    if (SameName(member, "Count")) {
      a.Expect(0, 0);
      return sheets->Count();
    }
    if (SameName(member, "Item")) {
      a.Expect(1, 1);
      return result(ItemOf(*sheets, a.At(0)));
    }
    RaiseNoMember("Sheets", member);
  }
  if (auto* sheet = dynamic_cast<Worksheet*>(target.get())) {
    if (SameName(member, "Name")) {
      return ValueProperty(a, [&] { return Json(sheet->Name()); }, [&](const Variant& v) { sheet->Name(runtime::CStr(v)); });
    }
    if (SameName(member, "Index")) {
      a.Expect(0, 0);
      return sheet->Index();
    }
    if (SameName(member, "Select") || SameName(member, "Activate")) {
      a.Expect(0, 0);
      sheet->Activate();
      return nullptr;
    }
    if (SameName(member, "Move")) {
      a.Expect(0, 2);
      sheet->Move(a.Object<Worksheet>(0), a.Object<Worksheet>(1));
      return nullptr;
    }
    if (SameName(member, "Delete")) {
      a.Expect(0, 0);
      sheet->Delete();
      return nullptr;
    }
    if (SameName(member, "Range")) {
      a.Expect(1, 1);
      return result(sheet->Range(runtime::CStr(a.At(0))));
    }
    RaiseNoMember("Worksheet", member);
  }
  if (auto* range = dynamic_cast<Range*>(target.get())) {
    if (SameName(member, "Value")) {
      // The read goes through result rather than a plain Json, because a Variant needs the
      // conversion that can also hand out objects.
      return ValueProperty(a, [&] { return result(range->Value()); }, [&](const Variant& v) { range->Value(v); });
    }
    // Write only: exactly one argument is required, so a read attempt fails on the count.
    if (SameName(member, "DataValue")) {
      a.Expect(1, 1);
      range->DataValue(a.At(0));
      return nullptr;
    }
    RaiseNoMember("Range", member);
  }
  if (auto* styles = dynamic_cast<Styles*>(target.get())) {
    if (SameName(member, "Count")) {
      a.Expect(0, 0);
      return styles->Count();
    }
    if (SameName(member, "Merge")) {
      a.Expect(1, 1);
      const WorkbookPtr from = a.Object<Workbook>(0);
      // Raises when the client passed Nothing, before Merge gets a null workbook.
      runtime::Deref(from, "Styles.Merge");
      styles->Merge(from);
      return nullptr;
    }
    RaiseNoMember("Styles", member);
  }
  // Reached for objects whose class has no branch above.
  RaiseNoMember(ClassOf(*target), member);
}

Json ApplicationServer::CallApplication(ClientId client, const std::string& member, const Json& args) {
  runtime::ipc::ObjectRefs refs;
  refs.objectOf = [this, client](const std::string& handle) { return Resolve(client, handle); };
  Arguments a(args, refs, kSource, member);
  Application& app = *app_;
  // Wraps a getter and setter pair as a Boolean property. Both have the same name in Application,
  // so the callers use casts to BoolGet and BoolLet to choose the overload.
  const auto flag = [&](auto get, auto let) {
    return ValueProperty(a, [&] { return Json((app.*get)()); }, [&](const Variant& v) { (app.*let)(runtime::CBool(v)); });
  };
  using BoolGet = bool (Application::*)() const;
  using BoolLet = void (Application::*)(bool);

  if (SameName(member, "Run")) {
    if (a.Count() < 1) RaiseArgumentCount(member);
    // The macro's name is counted too, hence the one extra: with a limit of 30, 31 values pass and
    // 32 raise.
    if (a.Count() > kMaxMacroArguments + 1) RaiseArgumentCount(member);
    const std::string name = runtime::CStr(a.At(0));
    std::vector<Variant> macroArgs(a.All().begin() + 1, a.All().end());
    // From here MacroRunning is true, so a call that arrives while the macro runs is rejected in
    // Handle. The guard below lowers the depth again even when the macro raises, as otherwise the
    // server would refuse calls for good. It does so only after the result has been converted.
    ++macroDepth_;
    struct Ended {
      int& depth;
      ~Ended() { --depth; }
    } ended{macroDepth_};
    return Result(client, app.Run(name, std::move(macroArgs)));
  }
  if (SameName(member, "Workbooks")) {
    a.Expect(0, 1);
    if (a.Count() == 1) return Result(client, ItemOf(*app.Workbooks(), a.At(0)));
    return Result(client, app.Workbooks());
  }
  if (SameName(member, "DisplayAlerts")) {
    return flag(static_cast<BoolGet>(&Application::DisplayAlerts), static_cast<BoolLet>(&Application::DisplayAlerts));
  }
  if (SameName(member, "ScreenUpdating")) {
    return flag(static_cast<BoolGet>(&Application::ScreenUpdating),
                static_cast<BoolLet>(&Application::ScreenUpdating));
  }
  if (SameName(member, "UserControl")) {
    return flag(static_cast<BoolGet>(&Application::UserControl), static_cast<BoolLet>(&Application::UserControl));
  }
  if (SameName(member, "Interactive")) {
    a.Expect(0, 1);
    // Only sets use up the configured refusals; reads pass. With the option at 2, the first two
    // sets raise and the third goes through.
    if (a.Count() == 1 && options_.rejectInteractiveSets > 0) {
      --options_.rejectInteractiveSets;
      runtime::RaisePlatformError(runtime::errCallRejected, kSource);
    }
    return flag(static_cast<BoolGet>(&Application::Interactive), static_cast<BoolLet>(&Application::Interactive));
  }
  if (SameName(member, "Visible")) {
    // Only the model changes here; the window follows when Handle's guard calls SyncWindow.
    return ValueProperty(a, [&] { return Json(app.Visible()); },
                    [&](const Variant& v) { app.Visible(runtime::CBool(v)); });
  }
  if (SameName(member, "Caption")) {
    // An empty caption reads as the default one, matching what the window shows.
    return ValueProperty(a, [&] { return Json(app.Caption().empty() ? std::string(kDefaultCaption) : app.Caption()); },
                    [&](const Variant& v) { app.Caption(runtime::CStr(v)); });
  }
  if (SameName(member, "WindowState")) {
    return ValueProperty(a, [&] { return Json(app.WindowState()); },
                    [&](const Variant& v) { app.WindowState(runtime::CLng(v)); });
  }
  if (SameName(member, "Version")) {
    // Read only for clients: an argument is refused although the model has a setter.
    a.Expect(0, 0);
    return app.Version();
  }
  RaiseNoMember("Application", member);
}

}  // namespace spreadsheet
