"""What a QGIS user sees of one dataset group of a mesh layer: its range, its active faces and a
map rendered headless with the group's default style.

    QT_QPA_PLATFORM=offscreen /usr/bin/python3 qgis_render_group.py MESH GROUP [DATASET] [PNG]

MESH is loaded as a mesh layer (provider "mdal"), DATASET (a file, or "-" for none) added to it,
and the group whose name is GROUP shown as the layer's scalar map, as QGIS styles a group it loads
(the colour ramp over the group's range).  Prints
    GROUP <name> <minimum> <maximum> <datasets> <active faces of the first dataset> <faces>
    COLOURS <distinct colours of the map, background left out>
or "NOGROUP" and the names it has; saves the map to PNG when given.  Exit status 3 when QGIS
cannot be imported.
"""
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from qgis.core import (QgsApplication, QgsMapRendererSequentialJob, QgsMapSettings, QgsMeshDatasetIndex,
                           QgsMeshLayer)
    from qgis.PyQt.QtCore import QSize
    from qgis.PyQt.QtGui import QColor
except ImportError as e:
    print("python3-qgis cannot be imported: %s" % e)
    sys.exit(3)


def main():
    mesh, name = sys.argv[1], sys.argv[2]
    extra = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] != "-" else None
    png = sys.argv[4] if len(sys.argv) > 4 else None
    app = QgsApplication([], False)
    app.initQgis()
    layer = QgsMeshLayer(mesh, "mesh", "mdal")
    if not layer.isValid():
        print("INVALID")
        sys.stdout.flush()
        os._exit(0)
    provider = layer.dataProvider()
    if extra is not None:
        provider.addDataset(extra)
    names = [provider.datasetGroupMetadata(QgsMeshDatasetIndex(g, 0)).name() for g in range(provider.datasetGroupCount())]
    if name not in names:
        print("NOGROUP " + "|".join(names))
        sys.stdout.flush()
        os._exit(0)
    group = names.index(name)
    meta = provider.datasetGroupMetadata(QgsMeshDatasetIndex(group, 0))
    faces = provider.faceCount()
    active = provider.areFacesActive(QgsMeshDatasetIndex(group, 0), 0, faces)
    print("GROUP %s %.6g %.6g %d %d %d" % (name.replace(" ", "_"), meta.minimum(), meta.maximum(),
                                            provider.datasetCount(group),
                                            sum(1 for k in range(faces) if active.active(k)), faces))
    # The group as QGIS shows it when a user picks it: the default style of the group, the
    # layer's first dataset of it.
    settings = layer.rendererSettings()
    settings.setActiveScalarDatasetGroup(group)
    layer.setRendererSettings(settings)
    ms = QgsMapSettings()
    ms.setLayers([layer])
    ms.setExtent(layer.extent())
    ms.setOutputSize(QSize(240, 160))
    ms.setBackgroundColor(QColor(255, 255, 255))
    job = QgsMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    if png:
        image.save(png)
    colours = set()
    for y in range(image.height()):
        for x in range(image.width()):
            colours.add(image.pixel(x, y))
    colours.discard(QColor(255, 255, 255).rgba())
    print("COLOURS %d" % len(colours))
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
