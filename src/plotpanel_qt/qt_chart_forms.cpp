/*
 * Shows the panel's form models in Qt widgets and passes user actions back to them. The settings
 * window works in a cycle: Store() copies the view page's widgets into the model, an event member
 * of the model runs, and Load() redraws everything from the result. The model therefore decides
 * what is checked, enabled or visible, and a handler that skipped Store() would lose edits at the
 * next Load(). QtChartForms keeps one such window per model and ties its life to the model through
 * OnDestroy. The about box and the data view are built anew for each call and block until closed.
 */
#include "plotpanel_qt/qt_chart_forms.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>

#include "plotpanel/tfm_about.hpp"
#include "plotpanel/tfm_data_properties.hpp"
#include "plotpanel/tfm_show_graph_data.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ui.hpp"

namespace plotpanel_qt {

namespace {

using plotpanel::FormCheckBox;
using plotpanel::TfmDataProperties;
using plotpanel::TreeList;

// Decodes UTF-8 by explicit length, so a zero byte inside the text does not cut it short.
QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Rebuilds the widget from nothing, so item pointers taken before the call are no longer valid.
// Filling can emit itemChanged, which is why Load() calls this with loading_ set.
void FillTree(QTreeWidget& widget, const TreeList& tree, bool editable) {
  QStringList headers;
  for (const plotpanel::TreeListColumn& column : tree.Columns) headers << ToQt(column.Caption);
  widget.clear();
  widget.setHeaderLabels(headers);
  // Runs after setHeaderLabels(), which creates the columns. Hidden columns keep their place, so a
  // widget column number is also the index into tree.Columns.
  for (size_t k = 0; k < tree.Columns.size(); ++k) widget.setColumnHidden(static_cast<int>(k), !tree.Columns[k].Visible);
  // A lambda cannot name itself, so it receives itself as self to recurse into the children. A
  // null parent makes a top-level item.
  const auto add = [&](auto& self, QTreeWidgetItem* parent, const plotpanel::TreeListNode& node) -> void {
    QStringList texts;
    for (const std::string& value : node.Values) texts << ToQt(value);
    auto* item = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(&widget, texts);
    // Tree widget items are not editable by default; the flag has to be set on each one.
    if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
    for (const plotpanel::TreeListNode& child : node.Children) self(self, item, child);
  };
  for (const plotpanel::TreeListNode& node : tree.Nodes) add(add, nullptr, node);
  widget.expandAll();
}

// The settings dialog's window over its model.
class SettingsDialog : public QDialog {
public:
  // Builds the widgets and connections but fills in no state; Load() must run before the window is
  // shown. The window keeps a reference to form, so form has to outlive it.
  explicit SettingsDialog(TfmDataProperties& form) : form_(form) {
    setWindowTitle(ToQt(form.Caption));
    resize(TfmDataProperties::kClientWidth, TfmDataProperties::kClientHeight);
    auto* list = new QListWidget;
    list->setObjectName("ListView1");
    list->setMaximumWidth(130);
    for (const std::string& item : form.ListItems) list->addItem(ToQt(item));
    caption_ = new QLabel;
    caption_->setObjectName("lblSelectedAction");
    pages_ = new QStackedWidget;

    auto* fields = new QWidget;
    auto* fieldsLayout = new QVBoxLayout(fields);
    groups_ = new QTreeWidget;
    groups_->setObjectName("tlGroupColumns");
    analyze_ = new QTreeWidget;
    analyze_->setObjectName("tlAnalyzeColumns");
    analyze_->setRootIsDecorated(false);
    fieldsLayout->addWidget(new QLabel("Group fields:"));
    fieldsLayout->addWidget(groups_);
    fieldsLayout->addWidget(new QLabel("Analyze fields:"));
    fieldsLayout->addWidget(analyze_);
    pages_->addWidget(fields);
    pages_->addWidget(BuildViewPage());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const char* name : {"OK", "Cancel", "Apply"}) {
      auto* button = new QPushButton(name);
      // Gives the object names buOK, buCancel and buApply, by which a button can be found from
      // outside.
      button->setObjectName(QString("bu") + name);
      buttons->addWidget(button);
      connect(button, &QPushButton::clicked, this, [this, name] { Press(name); });
    }
    auto* right = new QVBoxLayout;
    right->addWidget(caption_);
    right->addWidget(pages_, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(list);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // Order matters: Store() saves the edits while the old page is still selected, then the model
    // switches its item, then Load() shows the new page. Load() itself moves the current row, and
    // the guard stops that from coming back in here.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
      if (loading_) return;
      Store();
      form_.ListView1SelectItem(row);
      Load();
    });
    connect(analyze_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
      if (loading_) return;
      // FillTree() adds the nodes in model order and this tree is flat, so the row number is the
      // node's index in the model.
      const auto node = static_cast<size_t>(analyze_->indexOfTopLevelItem(item));
      try {
        form_.frDataProsessingAttach.tlAnalyzeColumns.EditCell(node, static_cast<size_t>(column),
                                                              item->text(column).toStdString());
      } catch (const runtime::ComError& e) {
        // A refused edit is reported and then undone on screen: the Load() below runs in both
        // cases and puts back the value the model holds.
        runtime::ui::MsgBox(e.Description(), runtime::ui::vbCritical);
      }
      Load();
    });
    list_ = list;
  }

  // Shows what the model holds.
  void Load() {
    // Changing the row and refilling the trees emit signals whose handlers would otherwise store
    // half-filled widgets and call Load() again. The flag stays set until the last widget is
    // filled.
    loading_ = true;
    list_->setCurrentRow(form_.SelectedItem);
    caption_->setText(ToQt(form_.lblSelectedAction));
    // Page 0 is the field lists and page 1 the view settings, in the order the constructor added
    // them.
    pages_->setCurrentIndex(form_.frViewModeAttach.Visible ? 1 : 0);
    FillTree(*groups_, form_.frDataProsessingAttach.tlGroupColumns, false);
    FillTree(*analyze_, form_.frDataProsessingAttach.tlAnalyzeColumns, true);
    const plotpanel::TfrFrameViewMode& view = form_.frViewModeAttach;
    // These three buttons exclude each other, and Qt ignores setChecked(false) on the checked one.
    // It is the button set to true that moves the choice; if all three flags were false, the
    // earlier choice would stay.
    byVariable_->setChecked(view.buByVariable.Checked);
    byNet_->setChecked(view.buByNet.Checked);
    byTime_->setChecked(view.buByTime.Checked);
    timeNet_->setChecked(view.SortOrderIndex == 0);
    // Each index other than 0 shows as "Net - Time", and Store() writes that back as 1.
    netTime_->setChecked(view.SortOrderIndex != 0);
    sortOrder_->setEnabled(view.rgSortOrder.Enabled);
    // The spin boxes hold 0 to 1000. A model value of 1500 would show as 1000, and the next
    // Store() would write 1000 to the model.
    visibleX_->setValue(view.udX);
    visibleY_->setValue(view.udY);
    grouping_->setEnabled(view.gbGrouping.Enabled);
    noGrouping_->setChecked(view.rbNoGrouping.Checked);
    parentGrouping_->setChecked(view.rbParentGrouping.Checked);
    statVariable_->clear();
    for (const std::string& item : view.StatVariableItems) statVariable_->addItem(ToQt(item));
    // The box is not editable, so the text only selects a matching entry. Without a match the
    // first entry stays current, and the next Store() takes that one over.
    statVariable_->setCurrentText(ToQt(view.StatVariableText));
    statVariable_->setEnabled(view.cbStatVariable.Enabled);
    for (const auto& [box, model] : Boxes()) {
      box->setChecked(model->Checked);
      box->setEnabled(model->Enabled);
    }
    loading_ = false;
  }

protected:
  // Tells the model that the window was closed by the user. Accepting the event merely hides the
  // window, since delete-on-close is not set, so ShowSettings() can bring the same one back.
  void closeEvent(QCloseEvent* event) override {
    form_.FormClose();
    event->accept();
  }

private:
  // Pairs each tabular check box with its model field. Load() and Store() both walk this list, so
  // a box added here is covered in both directions. The widgets must exist first, because the
  // pointers are read at the time of the call.
  std::vector<std::pair<QCheckBox*, FormCheckBox*>> Boxes() {
    plotpanel::TfrFrameViewMode& view = form_.frViewModeAttach;
    return {{gridFilter_, &view.cbGridFilter},          {gridGrouping_, &view.cbGridGrouping},
            {gridSummary_, &view.cbGridSummary},        {gridGroupFooter_, &view.cbGridGroupFooter},
            {gridSummaryFooter_, &view.cbGridSummaryFooter}, {gridAutoWidth_, &view.cbGridAutoWidth}};
  }

  // Creates the view page and takes only captions from the model; the values come with Load().
  // Widgets are made without a parent and get one when their layout's widget adopts them.
  QWidget* BuildViewPage() {
    plotpanel::TfrFrameViewMode& view = form_.frViewModeAttach;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* chart = new QGroupBox(" Chart settings ");
    auto* chartLayout = new QGridLayout(chart);
    byVariable_ = new QRadioButton(ToQt(view.buByVariable.Caption));
    byNet_ = new QRadioButton(ToQt(view.buByNet.Caption));
    byTime_ = new QRadioButton(ToQt(view.buByTime.Caption));
    chartLayout->addWidget(byVariable_, 0, 0);
    chartLayout->addWidget(byNet_, 0, 1);
    chartLayout->addWidget(byTime_, 0, 2);
    // Radio buttons exclude each other within one parent widget. The sort order and the grouping
    // pairs therefore need group boxes of their own; directly in the chart box, choosing a sort
    // order would clear the view choice.
    sortOrder_ = new QGroupBox(ToQt(view.rgSortOrder.Caption));
    auto* sortLayout = new QVBoxLayout(sortOrder_);
    timeNet_ = new QRadioButton("Time - Net");
    netTime_ = new QRadioButton("Net - Time");
    sortLayout->addWidget(timeNet_);
    sortLayout->addWidget(netTime_);
    chartLayout->addWidget(sortOrder_, 1, 0);
    auto* visible = new QGroupBox(" Visible objects on ");
    auto* visibleLayout = new QGridLayout(visible);
    visibleX_ = new QSpinBox;
    visibleY_ = new QSpinBox;
    for (QSpinBox* box : {visibleX_, visibleY_}) box->setRange(0, 1000);
    visibleLayout->addWidget(new QLabel("X axis :"), 0, 0);
    visibleLayout->addWidget(visibleX_, 0, 1);
    visibleLayout->addWidget(new QLabel("Y axis :"), 1, 0);
    visibleLayout->addWidget(visibleY_, 1, 1);
    chartLayout->addWidget(visible, 1, 1);
    grouping_ = new QGroupBox(ToQt(view.gbGrouping.Caption));
    auto* groupingLayout = new QVBoxLayout(grouping_);
    noGrouping_ = new QRadioButton(ToQt(view.rbNoGrouping.Caption));
    parentGrouping_ = new QRadioButton(ToQt(view.rbParentGrouping.Caption));
    groupingLayout->addWidget(noGrouping_);
    groupingLayout->addWidget(parentGrouping_);
    chartLayout->addWidget(grouping_, 1, 2);
    statVariable_ = new QComboBox;
    chartLayout->addWidget(new QLabel(ToQt(view.cbStatVariable.Caption)), 2, 0, 1, 2);
    chartLayout->addWidget(statVariable_, 2, 2);
    layout->addWidget(chart);

    auto* tabular = new QGroupBox(" Tabular settings ");
    auto* tabularLayout = new QGridLayout(tabular);
    gridFilter_ = new QCheckBox(ToQt(view.cbGridFilter.Caption));
    gridGrouping_ = new QCheckBox(ToQt(view.cbGridGrouping.Caption));
    gridSummary_ = new QCheckBox(ToQt(view.cbGridSummary.Caption));
    gridGroupFooter_ = new QCheckBox(ToQt(view.cbGridGroupFooter.Caption));
    gridSummaryFooter_ = new QCheckBox(ToQt(view.cbGridSummaryFooter.Caption));
    gridAutoWidth_ = new QCheckBox(ToQt(view.cbGridAutoWidth.Caption));
    int cell = 0;
    for (QCheckBox* box :
         {gridFilter_, gridGrouping_, gridSummary_, gridGroupFooter_, gridSummaryFooter_, gridAutoWidth_}) {
      // Fills rows of three: the fourth box has cell 3 and lands in row 1, column 0.
      tabularLayout->addWidget(box, cell / 3, cell % 3);
      ++cell;
    }
    layout->addWidget(tabular);
    layout->addStretch();

    for (auto [button, model] : {std::pair{byVariable_, &view.buByVariable}, std::pair{byNet_, &view.buByNet},
                                 std::pair{byTime_, &view.buByTime}}) {
      // An init-capture: clang 14 cannot capture a structured binding.
      connect(button, &QRadioButton::clicked, this, [this, model = model] {
        if (loading_) return;
        Store();
        // The model works out what the pressed view button changes, after Store() has saved the
        // other fields, and Load() then shows the outcome.
        form_.frViewModeAttach.PressViewButton(*model);
        Load();
      });
    }
    // The clicked signal comes from a click and not from setChecked(), so Load() cannot trigger
    // this handler and it needs no loading_ check.
    connect(gridSummary_, &QCheckBox::clicked, this, [this] {
      Store();
      form_.frViewModeAttach.cbGridSummaryClick();
      Load();
    });
    // Both boxes share one model handler, which runs after Store() has recorded their new states.
    for (QCheckBox* box : {gridGrouping_, gridAutoWidth_}) {
      connect(box, &QCheckBox::clicked, this, [this] {
        Store();
        form_.frViewModeAttach.cbGridGroupingClick();
        Load();
      });
    }
    return page;
  }

  // What the user set goes into the model.
  void Store() {
    // Covers the view page whichever page is showing, so a Load() must have come first, or the
    // widgets' initial states would overwrite the model. Edits in the analyze tree are not
    // collected here; they reach the model cell by cell through EditCell().
    plotpanel::TfrFrameViewMode& view = form_.frViewModeAttach;
    view.buByVariable.Checked = byVariable_->isChecked();
    view.buByNet.Checked = byNet_->isChecked();
    view.buByTime.Checked = byTime_->isChecked();
    view.SortOrderIndex = timeNet_->isChecked() ? 0 : 1;
    view.udX = visibleX_->value();
    view.udY = visibleY_->value();
    view.rbNoGrouping.Checked = noGrouping_->isChecked();
    view.rbParentGrouping.Checked = parentGrouping_->isChecked();
    view.StatVariableText = statVariable_->currentText().toStdString();
    for (const auto& [box, model] : Boxes()) model->Checked = box->isChecked();
  }

  // Runs the model's handler for the button with the given caption. Store() comes first for all
  // three, so the handler sees the current widget states. A ComError from OK or Apply is shown as
  // a message, and the window stays open as long as the model is still visible.
  void Press(const std::string& name) {
    Store();
    try {
      if (name == "OK") form_.buOKClick();
      if (name == "Apply") form_.buApplyClick();
    } catch (const runtime::ComError& e) {
      runtime::ui::MsgBox(e.Description(), runtime::ui::vbCritical);
    }
    if (name == "Cancel") form_.buCancelClick();
    // The model decides whether the window goes away. hide() sends no close event, so FormClose()
    // is not called from here.
    if (!form_.Visible) {
      hide();
      return;
    }
    Load();
  }

  TfmDataProperties& form_;
  // True while Load() fills the widgets; handlers that can be set off by that return at once.
  bool loading_ = false;
  QListWidget* list_ = nullptr;
  QLabel* caption_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QTreeWidget* groups_ = nullptr;
  QTreeWidget* analyze_ = nullptr;
  QRadioButton* byVariable_ = nullptr;
  QRadioButton* byNet_ = nullptr;
  QRadioButton* byTime_ = nullptr;
  QGroupBox* sortOrder_ = nullptr;
  QRadioButton* timeNet_ = nullptr;
  QRadioButton* netTime_ = nullptr;
  QSpinBox* visibleX_ = nullptr;
  QSpinBox* visibleY_ = nullptr;
  QGroupBox* grouping_ = nullptr;
  QRadioButton* noGrouping_ = nullptr;
  QRadioButton* parentGrouping_ = nullptr;
  QComboBox* statVariable_ = nullptr;
  QCheckBox* gridFilter_ = nullptr;
  QCheckBox* gridGrouping_ = nullptr;
  QCheckBox* gridSummary_ = nullptr;
  QCheckBox* gridGroupFooter_ = nullptr;
  QCheckBox* gridSummaryFooter_ = nullptr;
  QCheckBox* gridAutoWidth_ = nullptr;
};

}  // namespace

QtChartForms::~QtChartForms() {
  for (auto& [form, window] : settings_) {
    // The callback captures this object, so it must be removed before the object is gone. Deleting
    // a window that no longer exists is harmless, as its QPointer is then null.
    form->OnDestroy = nullptr;  // the form outlives these windows now
    delete window.data();
  }
}

void QtChartForms::ShowSettings(TfmDataProperties& form) {
  QPointer<QDialog>& window = settings_[&form];
  // Null for a model seen for the first time, and also if the dialog was deleted elsewhere, since
  // QPointer clears itself.
  if (!window) {
    auto* dialog = new SettingsDialog(form);
    window = dialog;
    // Removes window and entry together when the model reports its end. Otherwise the window would
    // keep a dangling reference, and a later model at the same address would find the old entry.
    form.OnDestroy = [this, key = &form] {
      const auto found = settings_.find(key);
      if (found == settings_.end()) return;
      delete found->second.data();
      settings_.erase(found);
    };
  }
  // The cast holds because this function is the one place that fills the map, and it stores
  // nothing but SettingsDialog objects. Loading on each call also refreshes a window that is
  // already open.
  static_cast<SettingsDialog*>(window.data())->Load();
  // Clears just the minimized bit, so a maximized window stays maximized when it comes back.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

QDialog* QtChartForms::SettingsWindow(const TfmDataProperties& form) const {
  // The map's key type is a non-const pointer, hence the cast; the address is compared and the
  // form is not touched.
  const auto found = settings_.find(const_cast<TfmDataProperties*>(&form));
  return found == settings_.end() ? nullptr : found->second.data();
}

// The dialog lives on the stack and owns its labels and button through the layout, so they go with
// it once exec() returns.
void QtChartForms::ShowAbout(plotpanel::TfmAbout& form) {
  QDialog dialog;
  dialog.setWindowTitle(ToQt(form.Caption));
  auto* layout = new QVBoxLayout(&dialog);
  for (const std::string* text : {&form.NameLabel, &form.NoticeLabel, &form.VersionLabel}) {
    layout->addWidget(new QLabel(ToQt(*text)));
  }
  auto* link = new QLabel(ToQt(form.HomePageLabel + " " + form.LinkLabel));
  link->setObjectName("Label2");
  layout->addWidget(link);
  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
  dialog.exec();
}

void QtChartForms::ShowData(plotpanel::TfmShowGraphData& form) {
  QDialog dialog;
  dialog.setWindowTitle(ToQt(form.Caption));
  dialog.resize(form.Width, form.Height);
  auto* layout = new QVBoxLayout(&dialog);
  auto* grid = new QTableWidget(form.RowCount(), form.ColCount());
  grid->setObjectName("StringGrid1");
  grid->setFont(QFont(ToQt(form.FontName), form.FontSize));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  for (int32_t row = 0; row < form.RowCount(); ++row) {
    for (int32_t column = 0; column < form.ColCount(); ++column) {
      // The model addresses cells as column, row and the Qt table as row, column, so the arguments
      // swap between these lines.
      auto* item = new QTableWidgetItem(ToQt(form.Cell(column, row)));
      // Greys the fixed cells in place of the hidden Qt headers. With one fixed row and one fixed
      // column, all of row 0 and column 0 turn grey.
      if (row < form.FixedRows || column < form.FixedCols) item->setBackground(QColor(0xE0, 0xE0, 0xE0));
      grid->setItem(row, column, item);
    }
  }
  for (size_t column = 0; column < form.ColWidths().size(); ++column) {
    grid->setColumnWidth(static_cast<int>(column), form.ColWidths()[column]);
  }
  layout->addWidget(grid);
  auto* close = new QPushButton("Close");
  close->setDefault(true);
  // Capturing by reference works because exec() below keeps form and dialog alive while the button
  // can be clicked. The model's handler runs before the dialog ends.
  QObject::connect(close, &QPushButton::clicked, &dialog, [&] {
    form.Button1Click();
    dialog.accept();
  });
  layout->addWidget(close, 0, Qt::AlignRight);
  dialog.exec();
}

}  // namespace plotpanel_qt
