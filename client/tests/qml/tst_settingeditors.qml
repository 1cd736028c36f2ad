import QtQuick 2.15
import QtTest 1.15
import "qrc:/gui/qml/settings"

// The settings row editors over a small list model, as the settings lists
// show them: range checks, the error bubble and its count, the written
// values, and that nothing from the server is ever run as script.
TestCase {
    id: testCase
    name: "SettingEditors"
    when: windowShown
    visible: true
    width: 420
    height: 700

    // Set by script hidden in a row's bounds, if anything ever ran it.
    property bool scriptRan: false

    Component {
        id: listComponent
        ListView {
            id: view
            property int errorsInInput: 0
            width: 400
            height: 600
            model: ListModel {}
            delegate: SettingEditorDelegate {
                width: view.width
                rowModel: model
                section: view
            }
        }
    }

    Component {
        id: plainIntComponent
        ListView {
            id: plainView
            width: 400
            height: 200
            model: ListModel {}
            delegate: IntEditItem {
                width: plainView.width
                modelData: model
                textLabel: model.name
                textValue: model.value
            }
        }
    }

    // A validator map as the settings models build it from "min" and "max"
    // (which bounds give a range is the models' test).
    function range(min, max) {
        return { "min": String(min), "max": String(max),
                 "range": { "min": Number(min), "max": Number(max) } }
    }
    readonly property var noRange: ({ "min": "", "max": "" })

    function row(type, value, validator) {
        return { "name": "setting", "type": type, "value": value, "validator": validator,
                 "level": 1, "tooltip": "help" }
    }

    function makeList(component, rows) {
        var view = createTemporaryObject(component, testCase)
        for (var i = 0; i < rows.length; ++i)
            view.model.append(rows[i])
        view.forceLayout()
        return view
    }

    function editorAt(view, index) {
        var delegate = view.itemAtIndex(index)
        verify(delegate !== null)
        return delegate.item !== undefined ? delegate.item : delegate
    }

    function typeInto(editor, text) {
        var field = editor.field
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Backspace)
        for (var i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function init() { scriptRan = false }

    function test_number_data() {
        return [
            { tag: "out of range names the bounds", type: "int", validator: range(1, 5), value: 2,
              keys: "7", written: 2, bubble: true, message: "Value entered is out of range '1 to 5'" },
            { tag: "in range writes the number", type: "int", validator: range(1, 5), value: 2,
              keys: "3", written: 3, bubble: false, message: "" },
            { tag: "without rangeDefined the message is plain", plain: true, type: "int",
              validator: range(1, 5), value: 2, keys: "7", written: 2, bubble: true,
              message: "Value entered is invalid" },
            { tag: "lower bound itself is in range", type: "int", validator: range(1, 5), value: 2,
              keys: "1", written: 1, bubble: false, message: "" },
            { tag: "upper bound itself is in range", type: "int", validator: range(1, 5), value: 2,
              keys: "5", written: 5, bubble: false, message: "" },
            { tag: "just below the lower bound", type: "int", validator: range(1, 5), value: 2,
              keys: "0", written: 2, bubble: true, message: "Value entered is out of range '1 to 5'" },
            { tag: "just above the upper bound", type: "int", validator: range(1, 5), value: 2,
              keys: "6", written: 2, bubble: true, message: "Value entered is out of range '1 to 5'" },
            { tag: "fractional bounds themselves", type: "double", validator: range(0.5, 2.5), value: 1,
              keys: "2.5", written: 2.5, bubble: false, message: "" },
            { tag: "emptied field", type: "int", validator: range(1, 5), value: 2,
              keys: "", written: 2, bubble: true, message: "Value entered is invalid" },
            { tag: "no range takes any number", type: "int", validator: noRange, value: 2,
              keys: "99999", written: 99999, bubble: false, message: "" },
            { tag: "float writes the parsed number", type: "double", validator: range(0, 10), value: 1.5,
              keys: "2.5", written: 2.5, bubble: false, message: "", edited: "2.5" },
            { tag: "bounds without a range check nothing", type: "double", value: 2,
              validator: { "min": "0 || (testCase.scriptRan = true)", "max": "5" }, keys: "-3",
              written: -3, bubble: false, message: "" },
            { tag: "bounds with blanks still check", type: "int", value: 2,
              validator: range(" 1 ", " 5 "), keys: "7", written: 2, bubble: true,
              message: "Value entered is out of range ' 1  to  5 '" },
            { tag: "bounds with an exponent still check", type: "double", value: 2,
              validator: range("-1e1", "1.5E+1"), keys: "20", written: 2, bubble: true,
              message: "Value entered is out of range '-1e1 to 1.5E+1'" },
            { tag: "range bounds are inclusive", type: "int", validator: range(1, 5), value: 2,
              keys: "5", written: 5, bubble: false, message: "" },
            { tag: "just below the lower bound", type: "double", validator: range(1, 5), value: 2,
              keys: "0.99", written: 2, bubble: true, message: "Value entered is out of range '1 to 5'" }
        ]
    }

    function test_number(data) {
        var view = makeList(data.plain ? plainIntComponent : listComponent,
                            [row(data.type, data.value, data.validator)])
        var editor = editorAt(view, 0)
        var edits = createTemporaryObject(signalSpyComponent, testCase,
                                          { target: editor, signalName: "operatorEdited" })
        typeInto(editor, data.keys)
        compare(view.model.get(0).value, data.written)
        compare(editor.inError, data.bubble)
        compare(editor.bubble.visible, data.bubble)
        if (data.bubble)
            compare(editor.errorMessage, data.message)
        if (!data.plain)
            compare(view.errorsInInput, data.bubble ? 1 : 0)
        if (data.edited !== undefined)
            compare(edits.signalArguments[edits.count - 1][0], data.edited)
        verify(!scriptRan)
    }

    Component { id: signalSpyComponent; SignalSpy {} }

    // A bubble is a popup, drawn above every page: left by an editor whose
    // page was switched away (another settings tab chosen), it covered that
    // tab. It goes with its page and comes back with it while the error stands.
    function test_bubbleGoesWithItsPage() {
        var page = createTemporaryObject(pageComponent, testCase)
        var view = makeList(listComponent, [row("int", 2, range(1, 20))])
        view.parent = page
        var editor = editorAt(view, 0)
        typeInto(editor, "55")
        verify(editor.inError)
        verify(editor.bubble.visible)
        page.visible = false
        verify(editor.inError)
        verify(!editor.bubble.visible)
        compare(view.errorsInInput, 1)
        page.visible = true
        verify(editor.bubble.visible)
    }

    Component { id: pageComponent; Item { width: 400; height: 600 } }

    function test_float_value_changed() {
        var view = makeList(listComponent, [row("double", 1, noRange)])
        var editor = editorAt(view, 0)
        var spy = createTemporaryObject(signalSpyComponent, testCase,
                                        { target: editor, signalName: "valueChanged" })
        typeInto(editor, "2.5")
        compare(view.model.get(0).value, 2.5)
        compare(spy.signalArguments[spy.count - 1][0], "2.5")
    }

    function test_counting() {
        var view = makeList(listComponent, [row("int", 2, range(1, 5)), row("double", 2, range(1, 5)),
                                            row("int", 2, range(1, 5))])
        typeInto(editorAt(view, 0), "9")
        typeInto(editorAt(view, 1), "9")
        compare(view.errorsInInput, 2)
        typeInto(editorAt(view, 0), "4")
        typeInto(editorAt(view, 1), "4.5")
        compare(view.errorsInInput, 0)
        compare(view.model.get(1).value, 4.5)

        // A delegate destroyed while its bubble shows gives its count back.
        typeInto(editorAt(view, 2), "8")
        compare(view.errorsInInput, 1)
        view.model.remove(2)
        tryCompare(view, "errorsInInput", 0)
    }

    function test_bool_data() {
        return [
            { tag: "number form from 1", value: 1, click: "falseButton", written: 0, emitted: [false] },
            { tag: "number form from 0", value: 0, click: "trueButton", written: 1, emitted: [true] },
            { tag: "boolean form", value: true, click: "falseButton", written: false, emitted: [false] },
            { tag: "active button does nothing", value: true, click: "trueButton", written: true, emitted: [] }
        ]
    }

    function test_bool(data) {
        var view = makeList(listComponent, [row("bool", data.value, noRange)])
        var editor = editorAt(view, 0)
        var spy = createTemporaryObject(signalSpyComponent, testCase,
                                        { target: editor, signalName: "valueChanged" })
        var button = findChild(editor, data.click)
        verify(button !== null)
        mouseClick(button)
        compare(view.model.get(0).value, data.written)
        compare(typeof view.model.get(0).value, typeof data.written)
        compare(spy.count, data.emitted.length)
        for (var i = 0; i < data.emitted.length; ++i)
            compare(spy.signalArguments[i][0], data.emitted[i])
    }

    function test_text_writes_every_keystroke() {
        var view = makeList(listComponent, [row("text", "x", noRange)])
        var editor = editorAt(view, 0)
        var spy = createTemporaryObject(signalSpyComponent, testCase,
                                        { target: editor, signalName: "valueChanged" })
        editor.field.forceActiveFocus()
        editor.field.selectAll()
        keyClick("a")
        compare(view.model.get(0).value, "a")
        keyClick("b")
        compare(view.model.get(0).value, "ab")
        compare(spy.count, 2)
    }

    function test_row_look() {
        var view = makeList(listComponent, [row("int", 2, noRange)])
        var nested = row("int", 3, noRange)
        nested.level = 3
        view.model.append(nested)
        view.forceLayout()
        var top = editorAt(view, 0)
        var deep = editorAt(view, 1)
        compare(top.height, 71)
        compare(top.indent, 23)
        compare(deep.indent, 23 + 2 * 9)
        var caption = findChild(top, "caption")
        compare(caption.width, top.width - 60)
        compare(caption.textFormat, Text.PlainText)
        var icon = findChild(top, "infoIcon")
        compare(icon.width, 24)
        compare(icon.height, 24)
        compare(icon.status, Image.Ready)
        var spy = createTemporaryObject(signalSpyComponent, testCase,
                                        { target: top, signalName: "infoClicked" })
        mouseClick(icon)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], true)
    }
}
