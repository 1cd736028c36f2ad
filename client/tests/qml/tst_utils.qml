import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0
import "qrc:/gui/qml/lib/QMLUtils.js" as QMLUtils

TestCase {
    name: "Utils"

    Component {
        id: fieldComponent
        TextInput {
            validator: IPv4v6Validator {}
        }
    }

    function test_sharedWithNativeCode() {
        verify(testSupport.isNativeUtils(Utils))
    }

    // A name the resolver cannot look up must reach QML as an invalid
    // address, never as an exception.
    function test_unresolvableNameIsAnInvalidAddress() {
        var name = new Array(65).join("a") + ".example"
        compare(Utils.simplifyIPv4Address(name), "")
        compare(Utils.simplifyIPAddressFormat(name), "")
        compare(Utils.toIPv6WithBrackets(name), "")
        compare(Utils.toIPv6WithOutBrackets(name), "")
        compare(Utils.unoptimizeIPv6(name), "")
        verify(!Utils.isIPv4(name))
    }

    function test_wrappers() {
        verify(Utils.isIPAddress("[::1]"))
        verify(!Utils.isIPv6("[::1]"))
        compare(Utils.simplifyIPv4Address("[::ffff:10.0.0.1]"), "10.0.0.1")
        verify(!Utils.isIPv4("10.0"))
        compare(Utils.splitPortFromString("10.0.0.1:80"), "80")
    }

    function test_validatorInAField() {
        var field = createTemporaryObject(fieldComponent, this)
        field.text = "192.168.1.10"
        verify(field.acceptableInput)
        field.text = "10.0"
        verify(!field.acceptableInput)
    }

    function test_urlToPath_data() {
        return [
            { tag: "drive letter", url: "file:///C:/My%20Data/log.txt", path: "C:/My Data/log.txt" },
            { tag: "no drive letter", url: "file:///home/op/log%20a.txt", path: "/home/op/log a.txt" },
            { tag: "not a file URL", url: "/tmp/a%20b", path: "/tmp/a b" },
            { tag: "lone percent", url: "file:///tmp/100%.txt", path: "/tmp/100%.txt" }
        ]
    }

    function test_urlToPath(data) {
        compare(QMLUtils.urlToPath(data.url), data.path)
        compare(QMLUtils.urlToPath(Qt.resolvedUrl(data.url)), data.path)
    }
}
