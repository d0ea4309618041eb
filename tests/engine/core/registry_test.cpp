/*
 * Checks that components can be filled and called by name alone. The suite registers its types
 * once with the global registry; a value then goes from JSON text through the fixture's set() and
 * the field's own reader, which asks the load context for objects in the live world, and lands in
 * a member that the test reads directly. A refused value comes back as an eng::FieldError, which
 * error() turns into text to search. The registry is shared by the whole suite, while the world
 * and its objects are made anew for each test.
 */
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

enum class Kind { Car, Bus, Truck };
// The defaults differ from each other and from the test value, so {"damper": 9} can be seen to
// give 1 and 9: a member left out of the JSON keeps what it had.
struct Spring {
    float spring = 1, damper = 2;
};

}  // namespace
// Names pair with enumerators by position, so this list must follow the order of Kind: the third
// name, "Truck", reads as Kind::Truck.
ENG_ENUM_NAMES(Kind, "Car", "Bus", "Truck");

namespace {

// The receiving end of the event bindings. Its operations take an object, an int and a string, and
// each leaves a trace that a test can read.
struct Panel : eng::Component {
    int count = 0;
    std::string last;
    void SetTrue(eng::GameObject* go) {
        if (go) go->setActive(true);
    }
    // Adds up instead of storing, so a binding that ran twice would show as a doubled sum.
    void Add(int n) { count += n; }
    void Say(const std::string& s) { last = s; }
};

struct Sample : eng::Component {
    bool flag = false;
    int number = 0;
    float ratio = 0;
    std::string label;
    Kind kind = Kind::Car;
    eng::vec3 offset{0};
    eng::Color tint{1};
    eng::Ref<eng::GameObject> target;
    // Written in JSON as the path of the object that holds the component; the member's type
    // decides which component is looked for there.
    eng::Ref<Panel> panel;
    std::vector<float> ratios;
    Spring spring;
    eng::Event onClick;
};

// Turns paths in JSON into live objects. Assets and templates resolve to null, as Sample has no
// field of either sort.
struct Ctx : eng::LoadContext {
    eng::World& w;
    explicit Ctx(eng::World& world) : w(world) {}
    // The path is looked up when the field is set, so the object must already exist by then.
    eng::GameObject* resolveObject(const std::string& p) override { return w.findAny(p); }
    eng::Asset* resolveAsset(std::type_index, const std::string&) override { return nullptr; }
    eng::Prefab* resolveTemplate(const std::string&) override { return nullptr; }
};

struct RegistryTest : ::testing::Test {
    static void SetUpTestSuite() {
        auto& r = eng::TypeRegistry::global();
        r.addStruct<Spring>("Spring", [](auto& s) {
            s.field("spring", &Spring::spring);
            s.field("damper", &Spring::damper);
        });
        r.add<Panel>("Panel", [](auto& t) {
            t.op("SetTrue", &Panel::SetTrue);
            t.op("Add", &Panel::Add);
            t.op("Say", &Panel::Say);
        });
        r.add<Sample>("Sample", [](auto& t) {
            t.field("flag", &Sample::flag);
            t.field("number", &Sample::number);
            t.field("ratio", &Sample::ratio);
            t.field("label", &Sample::label);
            t.field("kind", &Sample::kind);
            t.field("offset", &Sample::offset);
            t.field("tint", &Sample::tint);
            t.field("target", &Sample::target);
            t.field("panel", &Sample::panel);
            t.field("ratios", &Sample::ratios);
            t.field("spring", &Sample::spring);
            t.field("onClick", &Sample::onClick);
        });
    }
    void SetUp() override { eng::Log::get().setEcho(false); }

    // Members are initialised from top to bottom, and those below use world, ctx's reference to it
    // and ui, so this order must stay.
    eng::World world;
    Ctx ctx{world};
    eng::GameObject* ui = world.createObject("Canvas");
    eng::GameObject* hidden = world.createObject("Hidden", ui);
    Panel* panel = ui->addComponent<Panel>();
    // Sits on an object without a Panel; the case that expects "has no Panel" depends on it.
    Sample* sample = world.createObject("s")->addComponent<Sample>();

    // The result of findField is used as it comes, so the field name must be one registered in
    // SetUpTestSuite.
    void set(const std::string& field, const std::string& jsonText) {
        const eng::TypeInfo* info = eng::TypeRegistry::global().find("Sample");
        info->findField(field)->set(*sample, nlohmann::json::parse(jsonText), ctx);
    }
    // An empty result means the value was taken. Text that is not valid JSON throws nlohmann's own
    // exception, which is not caught here and fails the test.
    std::string error(const std::string& field, const std::string& jsonText) {
        try {
            set(field, jsonText);
        } catch (const eng::FieldError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(RegistryTest, FieldsReadEveryKindOfValue) {
    set("flag", "true");
    set("number", "3");
    set("ratio", "0.5");
    set("label", "\"hi\"");
    set("kind", "\"Truck\"");
    set("offset", "[1, 2, 3]");
    set("tint", "\"#ff000080\"");
    set("target", "\"Canvas/Hidden\"");
    set("panel", "\"Canvas\"");
    set("ratios", "[1, 2.5]");
    set("spring", "{\"damper\": 9}");
    EXPECT_TRUE(sample->flag);
    EXPECT_EQ(sample->number, 3);
    EXPECT_EQ(sample->ratio, 0.5f);
    EXPECT_EQ(sample->label, "hi");
    EXPECT_EQ(sample->kind, Kind::Truck);
    EXPECT_EQ(sample->offset, eng::vec3(1, 2, 3));
    // The last two digits, 80, are alpha: 128 / 255 is about 0.502, hence the tolerance.
    EXPECT_NEAR(sample->tint.w, 0.5f, 0.01f);
    EXPECT_EQ(sample->target.get(), hidden);
    EXPECT_EQ(sample->panel.get(), panel);
    EXPECT_EQ(sample->ratios, (std::vector<float>{1, 2.5f}));
    EXPECT_EQ(sample->spring.spring, 1.f);
    EXPECT_EQ(sample->spring.damper, 9.f);
}

TEST_F(RegistryTest, WrongValuesSayWhatWasExpected) {
    // The message is a fragment of the full text. An index in it counts from 0, so "[1]" is the
    // second element. 1e39 fits a double but not a float, and "#-10000" has the length of a proper
    // colour with a sign where a hex digit belongs.
    struct Case {
        const char* field;
        const char* value;
        const char* message;
    } cases[] = {
        {"flag", "1", "expected true or false"},
        {"number", "1.5", "whole number"},
        {"kind", "\"Boat\"", "unknown value \"Boat\""},
        {"offset", "[1, 2]", "3 numbers"},
        {"target", "\"Nowhere\"", "no object at \"Nowhere\""},
        {"panel", "\"s\"", "has no Panel"},
        {"ratios", "[1, \"x\"]", "[1]: expected a number"},
        {"spring", "{\"stiff\": 1}", "no field \"stiff\""},
        // Numbers past the field's range are refused, not wrapped or turned into infinities.
        {"number", "18446744073709551615", "integer out of range"},
        {"number", "1e20", "integer out of range"},
        {"ratio", "1e39", "number out of range"},
        {"offset", "[1, 2, -1e39]", "number out of range"},
        {"tint", "\"#12zz56\"", "expected a colour"},
        {"tint", "\"#-10000\"", "expected a colour"},
        {"onClick", R"([{"target": "Canvas", "component": "Panel", "op": "Say", "dynamic": "yes"}])",
         "\"dynamic\" must be true or false"},
    };
    // A value wrongly taken gives an empty text, which lacks the fragment and so fails too. The
    // streamed call to error() runs only on failure, to show what was said instead.
    for (auto& c : cases) EXPECT_NE(error(c.field, c.value).find(c.message), std::string::npos) << c.field << " " << error(c.field, c.value);
}

TEST_F(RegistryTest, BindingsCallOperationsWithTheirArgumentsThenListeners) {
    set("onClick", R"([{"target": "Canvas", "component": "Panel", "op": "SetTrue", "arg": {"object": "Canvas/Hidden"}},
                      {"target": "Canvas", "component": "Panel", "op": "Add", "arg": 2},
                      {"target": "Canvas", "component": "Panel", "op": "Say", "dynamic": true}])");
    // Switched off first, so that SetTrue has a change to make.
    hidden->setActive(false);
    int heard = 0;
    sample->onClick.addListener([&] { ++heard; });
    sample->onClick.addListener([&] { ++heard; });
    // The argument reaches just the binding marked dynamic: Say gets "dyn", while Add gets the 2
    // written in its own binding.
    sample->onClick.invoke(std::string("dyn"));
    EXPECT_TRUE(hidden->activeSelf());
    EXPECT_EQ(panel->count, 2);
    EXPECT_EQ(panel->last, "dyn");
    EXPECT_EQ(heard, 2) << "a listener added twice runs twice";

    // A wrong operation name or a missing argument is refused when the field is set, not when the
    // event is fired.
    EXPECT_NE(error("onClick", R"([{"target": "Canvas", "component": "Panel", "op": "Fly"}])").find("no operation \"Fly\""), std::string::npos);
    EXPECT_NE(error("onClick", R"([{"target": "Canvas", "component": "Panel", "op": "Add"}])").find("takes an argument (int)"), std::string::npos);
}

TEST_F(RegistryTest, PassedOnFloatsReachAnIntOperationAsSomeInteger) {
    set("onClick", R"([{"target": "Canvas", "component": "Panel", "op": "Add", "dynamic": true}])");
    struct Case {
        float value;
        // Fractions are cut towards zero and NaN gives 0. Floats just below 2^31 are 128 apart, so
        // 1e20 ends at 2147483648 - 128 = 2147483520. The lowest int is written as a subtraction
        // because 2147483648 does not fit an int.
        int added;
    } cases[] = {{2.75f, 2}, {std::nanf(""), 0}, {1e20f, 2147483520}, {-1e20f, -2147483647 - 1}};
    for (const Case& c : cases) {
        panel->count = 0;
        sample->onClick.invoke(c.value);
        EXPECT_EQ(panel->count, c.added) << c.value;
    }
}

TEST_F(RegistryTest, DescribeListsFieldsAndOpsSorted) {
    auto lines = eng::TypeRegistry::global().describe();
    // Looks for single lines, since the registry is global and may list other types as well.
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("Sample field kind enum:Car|Bus|Truck"));
    EXPECT_TRUE(has("Sample field panel component:Panel"));
    EXPECT_TRUE(has("Sample field spring Spring"));
    EXPECT_TRUE(has("Panel op Add int"));
    EXPECT_TRUE(has("Panel op SetTrue object"));
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
}

TEST_F(RegistryTest, ComponentsAreCreatedByRegisteredName) {
    auto* go = world.createObject("x");
    // The cast shows that the name made a real Panel; an unknown name gives null, not an
    // exception.
    EXPECT_NE(dynamic_cast<Panel*>(go->addComponent("Panel")), nullptr);
    EXPECT_EQ(go->addComponent("Nope"), nullptr);
    EXPECT_EQ(go->getComponent("Panel"), go->getComponent<Panel>());
}

}  // namespace
