// The application window, the main form and the message loop.
#include <string>
#include <vector>

#include "fixture.h"
#include "outside.h"

namespace {

using namespace vz::forms;
using vz::forms_test::FormsTest;

class TMainForm;
// CreateForm fills this global; the constructor compares it with this, so the expected "create,
// named" shows the pointer is already set while the constructor runs.
TMainForm* MainForm1 = nullptr;
// Global, so it is shared by every test here and records lifecycle events in order.
std::vector<std::string> g_events;

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* owner) : TForm(owner) {
    // Handlers that run while the constructor runs already find the form by its name.
    FSeenSelf = MainForm1 == this;
    // OnCreate is only stored here; the log shows it fires after the constructor, once CreateForm
    // has the form.
    OnCreate = Method(this, &TMainForm::FormCreate);
    OnDestroy = [](TObject*) { g_events.push_back("destroy"); };
  }
  void FormCreate(TObject*) { g_events.push_back(FSeenSelf ? "create, named" : "create"); }
  bool FSeenSelf = false;
};

class ApplicationTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // Clearing per test keeps events from an earlier test out of the expected lists.
    g_events.clear();
  }
};

TEST_F(ApplicationTest, HiddenApplicationWindowCarriesTitleAndOwnsForms) {
  app_->SetTitle("Vedazaze");
  app_->ShowMainForm = false;
  // The first form created becomes MainForm, and with ShowMainForm false it stays hidden.
  app_->CreateForm(MainForm1);
  EXPECT_EQ(g_events, std::vector<std::string>{"create, named"});
  HWND found = FindWindowA("TApplication", "Vedazaze");
  EXPECT_EQ(found, app_->Handle());
  EXPECT_FALSE(IsWindowVisible(app_->Handle()));
  EXPECT_EQ(GetWindow(MainForm1->Handle(), GW_OWNER), app_->Handle());
  EXPECT_EQ(app_->MainForm(), MainForm1);

  // The taskbar button goes away the way a hidden program removes it.
  LONG_PTR ex = GetWindowLongA(app_->Handle(), GWL_EXSTYLE);
  SetWindowLongA(app_->Handle(), GWL_EXSTYLE, ex | WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLongA(app_->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

  // Position, as the bridge keeps its window off screen.
  MainForm1->SetLeft(-5000);
  MainForm1->SetTop(-5000);
  EXPECT_EQ(MainForm1->Left(), -5000);
  EXPECT_EQ(MainForm1->Top(), -5000);

  // Run with the main form hidden until Terminate.
  TTimer* quit = new TTimer(MainForm1);
  quit->SetInterval(30);
  // Run has nothing else to stop it, so this timer ends the loop about 30 ms after Run starts.
  quit->OnTimer = [&](TObject*) { app_->Terminate(); };
  app_->Run();
  EXPECT_TRUE(app_->Terminated());
  EXPECT_FALSE(MainForm1->Visible());
  // Resetting the application destroys the forms it owns, which is when OnDestroy adds "destroy".
  app_.reset();
  EXPECT_EQ(g_events, (std::vector<std::string>{"create, named", "destroy"}));
}

TEST_F(ApplicationTest, AnErrorInOnCreateIsReportedAndTheFormStays) {
  std::vector<std::string> seen;
  app_->OnException = [&](TObject*, const std::exception& e) { seen.push_back(e.what()); };
  TForm* form = nullptr;
  struct TFailingForm : TForm {
    explicit TFailingForm(TComponent* owner) : TForm(owner) {
      // CreateForm is expected to catch this, pass it to OnException, and still hand back the form
      // as main form.
      OnCreate = [](TObject*) { throw std::runtime_error("Function not found: user32.dll.X"); };
    }
  };
  TFailingForm* failing = nullptr;
  EXPECT_NO_THROW(app_->CreateForm(failing));
  form = failing;
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(IsWindow(form->Handle()));
  EXPECT_EQ(app_->MainForm(), form);
  EXPECT_EQ(seen, std::vector<std::string>{"Function not found: user32.dll.X"});
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsRunUnlessRefused) {
  app_->CreateForm(MainForm1);
  EXPECT_TRUE(MainForm1->Visible() == false);
  // Refuses exactly once: first query 1 > 0 sets can = false and leaves 0; second query 0 > 0 is
  // false, so the close goes ahead.
  int refusals = 1;
  MainForm1->OnCloseQuery = [&](TObject*, bool& can) {
    g_events.push_back("query");
    if (refusals-- > 0) can = false;
  };
  MainForm1->OnClose = [&](TObject*, TCloseAction& action) {
    // For the main form the action is expected to be caFree, logged as "close main"; that close
    // terminates the application, yet the window survives until the application ends.
    g_events.push_back(action == caFree ? "close main" : "close other");
  };
  // Closed from outside, the way a second start or a tool asks.
  vz::forms_test::send_from_outside(MainForm1->Handle(), WM_CLOSE);
  EXPECT_FALSE(app_->Terminated()) << "the first close is refused";
  vz::forms_test::send_from_outside(MainForm1->Handle(), WM_CLOSE);
  EXPECT_TRUE(app_->Terminated());
  // Terminated is already set, so the loop is entered and left without waiting.
  app_->Run();  // returns at once
  EXPECT_EQ(g_events, (std::vector<std::string>{"create, named", "query", "query", "close main"}));
  EXPECT_TRUE(IsWindow(MainForm1->Handle())) << "the form lives until the application ends";
}

TEST_F(ApplicationTest, OtherFormsHideOrFreeThemselves) {
  TForm* main = nullptr;
  TForm* other = nullptr;
  app_->CreateForm(main);
  app_->CreateForm(other);
  other->Show();
  EXPECT_TRUE(other->Visible());
  // A form other than the main one only hides by default and does not end the application.
  other->Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_FALSE(app_->Terminated());

  bool destroyed = false;
  other->OnDestroy = [&](TObject*) { destroyed = true; };
  // caFree defers destruction: the window stays until ProcessMessages handles the pending release.
  other->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
  HWND gone = other->Handle();
  other->Close();
  EXPECT_TRUE(IsWindow(gone)) << "freed once the current message is done";
  app_->ProcessMessages();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(gone));
  // After other is freed, main is the only component left that the application owns.
  EXPECT_EQ(app_->ComponentCount(), 1);
}

TEST_F(ApplicationTest, ShowAndHideRaiseTheirEvents) {
  TForm* form = nullptr;
  app_->CreateForm(form);
  std::vector<std::string> seen;
  form->OnShow = [&](TObject*) { seen.push_back("show"); };
  form->OnHide = [&](TObject*) { seen.push_back("hide"); };
  form->Show();
  // The second Show on a visible form raises no second OnShow, so only one "show" is logged.
  form->Show();
  form->Hide();
  EXPECT_EQ(seen, (std::vector<std::string>{"show", "hide"}));
}

}  // namespace
