#!/bin/sh
# The structure of a package manifest in packaging/, read with XPath (element names in their
# namespaces, not text): the application "App" and its executable, the in-process COM class and
# its DLL, and the verb for ".pdf" and for "Directory", each naming that class. A complete
# manifest also needs what Add-AppxPackage -Register asks of a package: identity, properties,
# target device family, resources, the full-trust capability and visual elements, and an
# identity for the architecture it was configured for. A package with external location (sparse)
# is complete too, with content outside the package from Windows 10 version 2004 on, and its
# application a desktop program at medium integrity, named by the msix element of the
# executable's side-by-side manifest (by default packaging/ZanforPdfTools.exe.manifest). That
# manifest is held to what Windows requires of an application manifest (assemblyIdentity first,
# with a type, a name and a version of four numbers), to asInvoker and to long-path awareness.
# Usage: check_manifest.sh XMLLINT MANIFEST fragment
#        check_manifest.sh XMLLINT MANIFEST complete ARCHITECTURE
#        check_manifest.sh XMLLINT MANIFEST sparse ARCHITECTURE [EXECUTABLE_MANIFEST]
set -u
xmllint=$1 manifest=$2 kind=$3
packaging=$(cd "$(dirname "$0")/../../packaging" && pwd)
failed=0
if [ "$kind" != fragment ]; then
    # The architectures a package is built for: those of the Explorer that loads the DLL.
    case ${4:-} in
    x64 | arm64) architecture=$4 ;;
    *)
        echo "usage: check_manifest.sh XMLLINT MANIFEST complete|sparse x64|arm64" >&2
        exit 2
        ;;
    esac
fi
executable_manifest=${5:-$packaging/ZanforPdfTools.exe.manifest}

foundation=http://schemas.microsoft.com/appx/manifest/foundation/windows10
uap=http://schemas.microsoft.com/appx/manifest/uap/windows10
uap10=http://schemas.microsoft.com/appx/manifest/uap/windows10/10
rescap=http://schemas.microsoft.com/appx/manifest/foundation/windows10/restrictedcapabilities
desktop4=http://schemas.microsoft.com/appx/manifest/desktop/windows10/4
desktop5=http://schemas.microsoft.com/appx/manifest/desktop/windows10/5
com=http://schemas.microsoft.com/appx/manifest/com/windows10

# One step of a path: the element NAME in NAMESPACE, with an optional predicate.
e() { printf "*[local-name()='%s' and namespace-uri()='%s']%s" "$2" "$1" "${3:-}"; }
# value XPATH [FILE]: by default, of the manifest checked.
value() { "$xmllint" --xpath "$1" "${2:-$manifest}" 2>/dev/null; }
expect() {
    what=$1 expected=$2
    actual=$(value "$3" "${4:-}")
    if [ "$actual" = "$expected" ]; then
        echo "ok: $what"
    else
        echo "FAIL: $what: '$actual', expected '$expected'"
        failed=1
    fi
}

package="/$(e $foundation Package)"
app="$package/$(e $foundation Applications)/$(e $foundation Application)"
extensions="$app/$(e $foundation Extensions)"
class="$extensions/$(e $com Extension "[@Category='windows.comServer']")/$(e $com ComServer)"
class="$class/$(e $com SurrogateServer)/$(e $com Class)"
menus="$extensions/$(e $desktop4 Extension "[@Category='windows.fileExplorerContextMenus']")"
menus="$menus/$(e $desktop4 FileExplorerContextMenus)"

expect "one application" 1 "count($app)"
expect "its id" App "string($app/@Id)"
expect "its executable" "Zanfor PDF Tools.exe" "string($app/@Executable)"
if [ "$kind" = sparse ]; then
    expect "no entry point" "" "string($app/@EntryPoint)"
    expect "medium integrity" mediumIL "string($app/@*[local-name()='TrustLevel' and namespace-uri()='$uap10'])"
    expect "run as a desktop program" win32App \
        "string($app/@*[local-name()='RuntimeBehavior' and namespace-uri()='$uap10'])"
else
    expect "its entry point" Windows.FullTrustApplication "string($app/@EntryPoint)"
fi
expect "one in-process COM class" 1 "count($class)"
expect "the class's DLL" ZanforPdfTools.ShellExtension.dll "string($class/@Path)"
expect "the class's threading model" STA "string($class/@ThreadingModel)"
clsid=$(value "string($class/@Id)")
if printf '%s' "$clsid" | grep -Eqx '[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}'; then
    echo "ok: the class identifier $clsid"
else
    echo "FAIL: the class identifier '$clsid' is not a GUID without braces"
    failed=1
fi
for type in .pdf Directory; do
    expect "the verb for $type names the class" 1 \
        "count($menus/$(e $desktop5 ItemType "[@Type='$type']")/$(e $desktop5 Verb "[@Clsid='$clsid']"))"
done
expect "verbs in all" 2 "count($menus//$(e $desktop5 Verb))"

if [ "$kind" != fragment ]; then
    identity="$package/$(e $foundation Identity)"
    expect "one identity" 1 "count($identity)"
    expect "a name, a publisher and a version" 1 \
        "count($identity[string-length(@Name) > 2 and starts-with(@Publisher, 'CN=') and @Version])"
    expect "for $architecture" "$architecture" "string($identity/@ProcessorArchitecture)"
    properties="$package/$(e $foundation Properties)"
    for name in DisplayName PublisherDisplayName Logo; do
        expect "the property $name" 1 "count($properties/$(e $foundation $name)[string-length() > 0])"
    done
    expect "the target device family" 1 \
        "count($package/$(e $foundation Dependencies)/$(e $foundation TargetDeviceFamily "[@Name='Windows.Desktop' and @MinVersion and @MaxVersionTested]"))"
    expect "a resource language" 1 \
        "count($package/$(e $foundation Resources)/$(e $foundation Resource "[@Language]"))"
    expect "the full-trust capability" 1 \
        "count($package/$(e $foundation Capabilities)/$(e $rescap Capability "[@Name='runFullTrust']"))"
    expect "the visual elements" 1 \
        "count($app/$(e $uap VisualElements "[@DisplayName and @Description and @BackgroundColor and @Square150x150Logo and @Square44x44Logo]"))"
    # The scripts beside it register and remove the package of this name by default.
    name=$(value "string($identity/@Name)")
    scripts="register-dev.ps1 unregister-dev.ps1"
    [ "$kind" = sparse ] && scripts="register-sparse.ps1 unregister-sparse.ps1"
    for script in $scripts; do
        if grep -qF -e "[string]\$PackageName = '$name'" "$packaging/$script"; then
            echo "ok: $script names the package $name"
        else
            echo "FAIL: $script does not name the package $name"
            failed=1
        fi
        # The Appx cmdlets work only in Windows PowerShell.
        if grep -qx '#Requires -PSEdition Desktop' "$packaging/$script"; then
            echo "ok: $script requires Windows PowerShell"
        else
            echo "FAIL: $script does not require Windows PowerShell (#Requires -PSEdition Desktop)"
            failed=1
        fi
    done
    # The diagnosis finds the packages that register the class, whatever their names, and its
    # package scripts' default names are among the names it also looks for.
    diagnose=$packaging/diagnose.ps1
    if ! grep -qF -e "'ZanforPdfTools.*'" "$diagnose" || [ "${name#ZanforPdfTools.}" = "$name" ]; then
        echo "FAIL: diagnose.ps1 does not look for the package $name"
        failed=1
    elif ! grep -qF -e "\$clsid = '$clsid'" "$diagnose"; then
        echo "FAIL: diagnose.ps1 does not look for the class $clsid"
        failed=1
    else
        echo "ok: diagnose.ps1 looks for this package and its class"
    fi
fi

if [ "$kind" = sparse ]; then
    expect "external content allowed" true \
        "string($properties/$(e $uap10 AllowExternalContent))"
    expect "no entry in the list of apps" none "string($app/$(e $uap VisualElements)/@AppListEntry)"
    expect "the capability for unvirtualized resources" 1 \
        "count($package/$(e $foundation Capabilities)/$(e $rescap Capability "[@Name='unvirtualizedResources']"))"
    # Windows 10 version 2004 (build 19041) is the first with external content.
    minimum=$(value "string($package/$(e $foundation Dependencies)/$(e $foundation TargetDeviceFamily)/@MinVersion)")
    if printf '%s\n' "$minimum" | awk -F. '{ exit !($1 > 10 || ($1 == 10 && ($3 >= 19041))) }'; then
        echo "ok: the minimum version $minimum has external content"
    else
        echo "FAIL: the minimum version '$minimum' is older than 10.0.19041.0, the first with external content"
        failed=1
    fi
    # The executable names this package in its side-by-side manifest.
    asm1=urn:schemas-microsoft-com:asm.v1
    asm3=urn:schemas-microsoft-com:asm.v3
    assembly="/$(e $asm1 assembly)"
    msix="$assembly/$(e urn:schemas-microsoft-com:msix.v1 msix)"
    for pair in "publisher:string($identity/@Publisher)" "packageName:string($identity/@Name)" \
        "applicationId:string($app/@Id)"; do
        attribute=${pair%%:*}
        wanted=$(value "${pair#*:}")
        actual=$(value "string($msix/@$attribute)" "$executable_manifest")
        if [ -n "$wanted" ] && [ "$actual" = "$wanted" ]; then
            echo "ok: the executable's msix element: $attribute $actual"
        else
            echo "FAIL: the executable's msix element: $attribute '$actual', expected '$wanted'"
            failed=1
        fi
    done
    expect "the executable's manifest begins with its assemblyIdentity" assemblyIdentity \
        "local-name($assembly/*[1][namespace-uri()='$asm1'])" "$executable_manifest"
    expect "the executable's assemblyIdentity is of type win32 and has a name" 1 \
        "count($assembly/$(e $asm1 assemblyIdentity "[@type='win32' and string-length(@name) > 0]"))" \
        "$executable_manifest"
    version=$(value "string($assembly/$(e $asm1 assemblyIdentity)/@version)" "$executable_manifest")
    if printf '%s\n' "$version" | awk -F. '
        NF != 4 { exit 1 }
        { for (i = 1; i <= 4; i++) if ($i !~ /^[0-9]+$/ || $i > 65535) exit 1 }'; then
        echo "ok: the executable's assemblyIdentity version $version"
    else
        echo "FAIL: the executable's assemblyIdentity version '$version' is not four numbers up to 65535"
        failed=1
    fi
    expect "the executable runs as the invoker" asInvoker \
        "string($assembly/$(e $asm3 trustInfo)/$(e $asm3 security)/$(e $asm3 requestedPrivileges)/$(e $asm3 requestedExecutionLevel)/@level)" \
        "$executable_manifest"
    expect "the executable is long-path aware" true \
        "normalize-space($assembly/$(e $asm3 application)/$(e $asm3 windowsSettings)/$(e http://schemas.microsoft.com/SMI/2016/WindowsSettings longPathAware))" \
        "$executable_manifest"
fi
exit $failed
