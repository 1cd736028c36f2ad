// The keyed camera configuration and control data: defaults, fallbacks of
// absent keys, presence tests, shared field of view, camera types and the
// settings-tree copies.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <zone_detector/Rectangle.h>
#include <zone_detector/Sector.h>

#include "camera_ptz/JsonCameraConfig.h"
#include "camera_ptz/JsonControlInterfaceData.h"

using namespace korvanta::json;
using korvanta::filter::detection::Point;
using korvanta::filter::detection::Rectangle;
using korvanta::filter::detection::Sector;
using ptz_camera::CameraType;

namespace {

// The position must be exactly zero, while the orientation may differ by rounding. The comparison
// is on coefficients, so a negated identity quaternion would fail although it is the same
// rotation.
bool isIdentity(const korvanta::Pose& pose)
{
    return pose.position().isZero() &&
           pose.orientation().isApprox(Eigen::Quaternionf::Identity()) && pose.stamp() == 0;
}

// The default field of view: the rectangle "ptz_camera_rect" at the origin.
void expectDefaultFov(const std::shared_ptr<korvanta::filter::detection::Zone>& zone)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The null check and
    // the cast check have to come before the pointer is used.
    ASSERT_TRUE(zone);
    const auto* rectangle = dynamic_cast<const Rectangle*>(zone.get());
    ASSERT_NE(nullptr, rectangle);
    EXPECT_EQ("ptz_camera_rect", rectangle->name());
    std::vector<Point> corners;
    // Starts at a value that is not expected, so the last check fails if getRectangle does not
    // write it.
    double rotation = -1.0;
    rectangle->getRectangle(corners, rotation);
    ASSERT_EQ(2U, corners.size());
    for (const Point& corner : corners) {
        EXPECT_EQ(0.0, corner.x());
        EXPECT_EQ(0.0, corner.y());
    }
    EXPECT_EQ(0.0, rotation);
}

} // namespace

// ---------------------------------------------------------------------------
// Every text getter and presence test, with and without defaults. The
// fallbacks of an empty configuration are fixed values, not the defaults.

struct TextKeyCase
{
    // Doubles as the label of the test and of each failure message.
    const char* key;
    std::string (JsonCameraConfig::*get)() const;
    // Getter, member presence test and tree presence test are overloads in JsonCameraConfig. The
    // types of these fields pick the right one, which is why a table row can give the same name
    // twice.
    bool (JsonCameraConfig::*isMember)() const;
    bool (*isTree)(const boost::property_tree::ptree&);
    const char* withDefaults;
};

// Has no state of its own; it only ties the parameter type to a suite name.
class TextKeys : public ::testing::TestWithParam<TextKeyCase>
{
};

TEST_P(TextKeys, DefaultsFallbacksAndPresence)
{
    const TextKeyCase& c = GetParam();
    const JsonCameraConfig empty;
    const JsonCameraConfig seeded(true);

    // An absent key reads as empty text and not as its default: the name of an empty configuration
    // is "", that of a seeded one "ptz_camera".
    EXPECT_EQ("", (empty.*c.get)()) << c.key;
    EXPECT_FALSE((empty.*c.isMember)()) << c.key;
    EXPECT_EQ(c.withDefaults, (seeded.*c.get)()) << c.key;
    EXPECT_TRUE((seeded.*c.isMember)()) << c.key;
    // Looks in the map under the literal key, so a changed name constant is noticed even if getter
    // and setter still agree with each other.
    EXPECT_EQ(1U, seeded.count(c.key)) << c.key;

    boost::property_tree::ptree tree;
    EXPECT_FALSE(c.isTree(tree)) << c.key;
    // Any content will do, since only the child's existence is tested.
    tree.put(c.key, "x");
    EXPECT_TRUE(c.isTree(tree)) << c.key;
}

// Nine of the thirteen seeded keys are plain text and have a row here; the other four are covered
// by the next test. The key also becomes the test's name, so rows need different keys made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CameraConfig, TextKeys,
    ::testing::Values(
        TextKeyCase{"name", &JsonCameraConfig::name, &JsonCameraConfig::is_name,
                    &JsonCameraConfig::is_name, "ptz_camera"},
        TextKeyCase{"camera_model", &JsonCameraConfig::camera_model,
                    &JsonCameraConfig::is_camera_model, &JsonCameraConfig::is_camera_model,
                    "Unknown"},
        TextKeyCase{"video_url", &JsonCameraConfig::video_url, &JsonCameraConfig::is_video_url,
                    &JsonCameraConfig::is_video_url, ""},
        TextKeyCase{"activation_url", &JsonCameraConfig::activation_url,
                    &JsonCameraConfig::is_activation_url, &JsonCameraConfig::is_activation_url, ""},
        TextKeyCase{"user_name", &JsonCameraConfig::user_name, &JsonCameraConfig::is_user_name,
                    &JsonCameraConfig::is_user_name, "user"},
        TextKeyCase{"password", &JsonCameraConfig::password, &JsonCameraConfig::is_password,
                    &JsonCameraConfig::is_password, "tulqemix"},
        TextKeyCase{"ip", &JsonCameraConfig::ip, &JsonCameraConfig::is_ip, &JsonCameraConfig::is_ip,
                    "127.0.0.1"},
        TextKeyCase{"new_ip", &JsonCameraConfig::new_ip, &JsonCameraConfig::is_new_ip,
                    &JsonCameraConfig::is_new_ip, "127.0.0.1"},
        TextKeyCase{"custom", &JsonCameraConfig::custom, &JsonCameraConfig::is_custom,
                    &JsonCameraConfig::is_custom, ""}),
    [](const ::testing::TestParamInfo<TextKeyCase>& info) { return std::string(info.param.key); });

// The keys of other kinds: type, turning sense, field of view and pose.
TEST(CameraConfig, NonTextKeysDefaultsFallbacksAndPresence)
{
    const JsonCameraConfig empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ("ONVIF", empty.type().text());
    // The fallback is false although the seeded default is true. The field of view differs in the
    // same way: a null pointer here, a rectangle once seeded.
    EXPECT_FALSE(empty.counter_clockwise_rotation());
    EXPECT_FALSE(empty.fov());
    EXPECT_TRUE(isIdentity(empty.pose()));
    EXPECT_FALSE(empty.is_type());
    EXPECT_FALSE(empty.is_counter_clockwise_rotation());
    EXPECT_FALSE(empty.is_fov());
    EXPECT_FALSE(empty.is_pose());

    const JsonCameraConfig seeded(true);
    // Nine text keys plus type, turning sense, field of view and pose. Control data is held
    // elsewhere and does not count.
    EXPECT_EQ(13U, seeded.size());
    EXPECT_EQ("ONVIF", seeded.type().text());
    EXPECT_TRUE(seeded.counter_clockwise_rotation());
    expectDefaultFov(seeded.fov());
    EXPECT_TRUE(isIdentity(seeded.pose()));
    EXPECT_TRUE(seeded.is_type());
    EXPECT_TRUE(seeded.is_counter_clockwise_rotation());
    EXPECT_TRUE(seeded.is_fov());
    EXPECT_TRUE(seeded.is_pose());
    // The stored kinds, not just what the getters make of them.
    EXPECT_EQ(0, seeded.at("counter_clockwise_rotation").which());
    // which() gives the zero-based position of the held alternative: bool 0, camera type 1, text
    // 2, zone pointer 3, pose 4. Reordering the variant breaks these checks even if the getters
    // still work.
    EXPECT_EQ(1, seeded.at("type").which());
    EXPECT_EQ(2, seeded.at("name").which());
    EXPECT_EQ(2, seeded.at("custom").which());
    EXPECT_EQ(3, seeded.at("FieldOfView").which());
    EXPECT_EQ(4, seeded.at("pose").which());

    boost::property_tree::ptree tree;
    EXPECT_FALSE(JsonCameraConfig::is_type(tree));
    EXPECT_FALSE(JsonCameraConfig::is_counter_clockwise_rotation(tree));
    EXPECT_FALSE(JsonCameraConfig::is_fov(tree));
    EXPECT_FALSE(JsonCameraConfig::is_pose(tree));
    EXPECT_FALSE(JsonCameraConfig::is_control(tree));
    for (const char* key :
         {"type", "counter_clockwise_rotation", "FieldOfView", "pose", "control"}) {
        // Empty content is enough, because the presence tests ask whether the child exists and do
        // not read it.
        tree.put(key, "");
    }
    EXPECT_TRUE(JsonCameraConfig::is_type(tree));
    EXPECT_TRUE(JsonCameraConfig::is_counter_clockwise_rotation(tree));
    EXPECT_TRUE(JsonCameraConfig::is_fov(tree));
    EXPECT_TRUE(JsonCameraConfig::is_pose(tree));
    EXPECT_TRUE(JsonCameraConfig::is_control(tree));
}

TEST(CameraConfig, SettersReplaceAndKeepTheKindsOfTheKeyTable)
{
    JsonCameraConfig config;
    config.name("first");
    // Setting a key again overwrites its entry, so six setter calls leave five entries.
    config.name("second");
    config.type(CameraType("PELCO"));
    config.counter_clockwise_rotation(true);
    auto sector = std::make_shared<Sector>("fov", -0.5, 0.5, 20.0);
    config.fov(sector);
    korvanta::Pose pose;
    pose.setPosition(1.0F, 2.0F, 3.0F);
    config.pose(pose);

    EXPECT_EQ(5U, config.size());
    EXPECT_EQ("second", config.name());
    EXPECT_EQ("PELCO", config.type().text());
    EXPECT_TRUE(config.counter_clockwise_rotation());
    EXPECT_EQ(sector, config.fov()); // the pointer itself, not a copy
    EXPECT_EQ(Eigen::Vector3f(1.0F, 2.0F, 3.0F), config.pose().position());
}

TEST(CameraConfig, CopiesShareTheFieldOfViewButDefaultsDoNot)
{
    const JsonCameraConfig a(true);
    const JsonCameraConfig b(true);
    ASSERT_TRUE(a.fov() && b.fov());
    // Two seeded configurations must not share a zone, or a change through one would show in the
    // other.
    EXPECT_NE(a.fov(), b.fov());
    // Both temporaries live until the end of the statement, so equal addresses could only mean one
    // shared object.
    EXPECT_NE(fov_default(), fov_default());

    // Copy construction and assignment are checked separately; both copy the pointer and not the
    // zone behind it.
    JsonCameraConfig copy(a);
    EXPECT_EQ(a.fov(), copy.fov());
    JsonCameraConfig assigned;
    assigned = a;
    EXPECT_EQ(a.fov(), assigned.fov());
    // The rest is copied by value.
    assigned.name("changed");
    EXPECT_EQ("ptz_camera", a.name());
}

TEST(CameraConfig, GetterOfAValueOfAnotherKindThrowsBadGet)
{
    JsonCameraConfig config;
    // Writing through the map bypasses the typed setters, which is the way to get a value of the
    // wrong kind under a key. Each value here is a valid alternative of the variant, just not the
    // one its getter asks for.
    config[name_name] = true;
    config[type_name] = std::string("ONVIF");
    // Not converted to true: the getter wants the bool alternative itself.
    config[counter_clockwise_rotation_name] = 1.0;
    config[fov_name] = std::string("rectangle");
    config[pose_name] = 0.0;
    EXPECT_THROW(config.name(), boost::bad_get);
    EXPECT_THROW(config.type(), boost::bad_get);
    EXPECT_THROW(config.counter_clockwise_rotation(), boost::bad_get);
    EXPECT_THROW(config.fov(), boost::bad_get);
    EXPECT_THROW(config.pose(), boost::bad_get);

    JsonControlInterfaceData control;
    // The control data follows the same rule, so even text that looks like a number is refused.
    control[home_pan_name] = std::string("0");
    EXPECT_THROW(control.home_pan(), boost::bad_get);
}

TEST(ControlData, HomePositionDefaultsFallbacksAndPresence)
{
    JsonControlInterfaceData empty;
    EXPECT_TRUE(empty.empty());
    const JsonControlInterfaceData seeded(true);
    EXPECT_EQ(3U, seeded.size());

    using Get = double (JsonControlInterfaceData::*)() const;
    using Set = void (JsonControlInterfaceData::*)(double);
    using IsTree = double (*)(const boost::property_tree::ptree&);
    // The field types select among the overloads that share a name. Getter and member presence
    // test have the same type because presence is returned as a double.
    struct Key
    {
        const char* key;
        Get get;
        Set set;
        Get isMember;
        IsTree isTree;
    };
    const Key keys[] = {
        {"home_pan", &JsonControlInterfaceData::home_pan, &JsonControlInterfaceData::home_pan,
         &JsonControlInterfaceData::is_home_pan, &JsonControlInterfaceData::is_home_pan},
        {"home_tilt", &JsonControlInterfaceData::home_tilt, &JsonControlInterfaceData::home_tilt,
         &JsonControlInterfaceData::is_home_tilt, &JsonControlInterfaceData::is_home_tilt},
        {"home_zoom", &JsonControlInterfaceData::home_zoom, &JsonControlInterfaceData::home_zoom,
         &JsonControlInterfaceData::is_home_zoom, &JsonControlInterfaceData::is_home_zoom},
    };
    // Grows by 1.0 per key, giving 12.5, 13.5 and 14.5, so the stored values differ between the
    // keys.
    double value = 12.5;
    // The setters all work on the one object that starts empty. The absence check of each later
    // key therefore also shows that the earlier setters did not write to it.
    for (const Key& k : keys) {
        EXPECT_EQ(0.0, (empty.*k.get)()) << k.key;
        EXPECT_EQ(0.0, (empty.*k.isMember)()) << k.key;
        // Reads 0.0 just like the empty object; only the presence test in the next check tells the
        // two apart.
        EXPECT_EQ(0.0, (seeded.*k.get)()) << k.key;
        EXPECT_EQ(1.0, (seeded.*k.isMember)()) << k.key;

        (empty.*k.set)(value);
        EXPECT_EQ(1.0, (empty.*k.isMember)()) << k.key;
        EXPECT_EQ(value, (empty.*k.get)()) << k.key;
        value += 1.0;

        boost::property_tree::ptree tree;
        EXPECT_EQ(0.0, k.isTree(tree)) << k.key;
        tree.put(k.key, 3);
        EXPECT_EQ(1.0, k.isTree(tree)) << k.key;
    }
}

// ---------------------------------------------------------------------------
// Camera types.

TEST(CameraType, ConversionsKeepUnknownProtocolsAndNameOnvifForEmptyText)
{
    // Pairs an input text with the text the resulting type must hold.
    struct Case
    {
        const char* in;
        const char* stored;
    };
    // Only the whole word "onvif" is matched without regard to case. "onvif2" and " onvif" with
    // its leading space are other protocols and keep their spelling, while empty text falls back
    // to "ONVIF".
    const Case cases[] = {
        {"ONVIF", "ONVIF"},   {"onvif", "ONVIF"},           {"OnViF", "ONVIF"},
        {"", "ONVIF"},        {"PELCO", "PELCO"},           {"onvif2", "onvif2"},
        {" onvif", " onvif"}, {"Axis VAPIX", "Axis VAPIX"},
    };
    for (const Case& c : cases) {
        const CameraType type = ptz_camera::cameraApiTypeFromString(c.in);
        // The quotes in the message make empty input and leading blanks visible.
        EXPECT_EQ(c.stored, type.text()) << '"' << c.in << '"';
        EXPECT_EQ(c.stored, ptz_camera::cameraApiTypeToString(type)) << '"' << c.in << '"';
    }
    EXPECT_EQ("ONVIF", CameraType::ONVIF());
    EXPECT_EQ("ONVIF", ptz_camera::cameraApiTypeToString(CameraType()));
    EXPECT_EQ("ONVIF", type_default.text());
}

// ---------------------------------------------------------------------------
// Copies out of a settings tree.

TEST(CameraConfig, IfCopiesChangeOnlyKeysTheTreeHolds)
{
    // Seeded, so that a key the tree lacks has a recognisable value to keep, such as "Unknown" for
    // the camera model.
    JsonCameraConfig config(true);
    boost::property_tree::ptree tree;
    tree.put("name", "gate");
    tree.put("type", "onvif");
    tree.put("ip", "10.0.0.7");
    tree.put("counter_clockwise_rotation", "false");
    // The value holds real backslashes, and the later check expects them back: the copy does not
    // unescape anything.
    tree.put("custom", "{\\\"a\\\":1}");

    config.if_name(tree);
    config.if_type(tree);
    config.if_camera_model(tree);
    config.if_ip(tree);
    config.if_counter_clockwise_rotation(tree);
    config.if_new_ip(tree);
    config.if_custom(tree);
    config.if_pose(tree);
    config.if_fov(tree);

    EXPECT_EQ("gate", config.name());
    EXPECT_EQ("ONVIF", config.type().text());
    EXPECT_EQ("Unknown", config.camera_model());
    EXPECT_EQ("10.0.0.7", config.ip());
    EXPECT_FALSE(config.counter_clockwise_rotation());
    EXPECT_EQ("127.0.0.1", config.new_ip());
    EXPECT_EQ("{\\\"a\\\":1}", config.custom());
    expectDefaultFov(config.fov());

    EXPECT_EQ("", JsonCameraConfig::new_ip(tree));
    tree.put("new_ip", "10.0.0.8");
    EXPECT_EQ("10.0.0.8", JsonCameraConfig::new_ip(tree));
}

TEST(CameraConfig, IfCounterClockwiseRotationReadsOnlyBools)
{
    struct Case
    {
        const char* text;
        bool valid;
        bool value;
    };
    // Both digits and words count as bools, but no other number or word does, so "2" and "yes"
    // throw just like empty text.
    const Case cases[] = {
        {"1", true, true},     {"0", true, false},  {"true", true, true}, {"false", true, false},
        {"yes", false, false}, {"2", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        JsonCameraConfig config;
        // Starts as true so that a failed read that reset the value to false would be caught.
        config.counter_clockwise_rotation(true);
        boost::property_tree::ptree tree;
        tree.put("counter_clockwise_rotation", c.text);
        if (c.valid) {
            config.if_counter_clockwise_rotation(tree);
            EXPECT_EQ(c.value, config.counter_clockwise_rotation()) << c.text;
        } else {
            EXPECT_THROW(config.if_counter_clockwise_rotation(tree),
                         boost::property_tree::ptree_bad_data)
                << c.text;
            EXPECT_TRUE(config.counter_clockwise_rotation()) << c.text;
        }
    }
}

TEST(CameraConfig, IfFovWithAnUnknownShapeStoresAnEmptyPointer)
{
    JsonCameraConfig config(true);
    boost::property_tree::ptree tree;
    // The dot separates path steps, so this creates a "shape" child inside "FieldOfView".
    tree.put("FieldOfView.shape", "Polygon"); // the comparison is exact
    config.if_fov(tree);
    // The key counts as present although the pointer is null: the default rectangle was
    // overwritten and not kept. Callers have to test the pointer as well as the key.
    EXPECT_TRUE(config.is_fov());
    EXPECT_FALSE(config.fov());
}

TEST(CameraConfig, IfFovNamesTheZoneAfterTheCamera)
{
    JsonCameraConfig config;
    // Has to be set before if_fov runs, since the zone takes its name from the configuration at
    // that moment and not from the JSON text.
    config.name("dock");
    std::istringstream text(R"({"FieldOfView":{"shape":"sector","Sector":[-1,1,30]}})");
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(text, tree);
    config.if_fov(tree);
    ASSERT_TRUE(config.fov());
    EXPECT_EQ("dock", config.fov()->name());
    EXPECT_EQ("sector", config.fov()->type());
}
