"""What QGIS's mesh layer makes of result files: one headless QGIS start for all of them.

    QT_QPA_PLATFORM=offscreen /usr/bin/python3 qgis_mesh_layers.py LABEL=MESH[+DATASET...] ...

Each argument loads MESH as a mesh layer (provider "mdal") and adds each DATASET file to it.
Prints, per argument, one line
    LAYER <label> <valid 0|1> <vertices> <faces> <datasets added 0|1>
and one line per dataset group of the layer
    GROUP <label> <name> <on vertices 0|1> <vector 0|1> <maximum> <time,time,...>
with the times in hours as QGIS gives them.  Exit status 3 when QGIS cannot be imported.
"""
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from qgis.core import QgsApplication, QgsMeshDatasetGroupMetadata, QgsMeshDatasetIndex, QgsMeshLayer
except ImportError as e:
    print("python3-qgis cannot be imported: %s" % e)
    sys.exit(3)


def report(label, mesh, datasets):
    layer = QgsMeshLayer(mesh, label, "mdal")
    valid = layer.isValid()
    added = valid
    provider = layer.dataProvider() if valid else None
    if valid:
        for d in datasets:
            try:
                added = provider.addDataset(d) and added
            except Exception:  # QGIS raises where no driver takes the file
                added = False
    print("LAYER %s %d %d %d %d" % (label, valid, provider.vertexCount() if valid else 0,
                                    provider.faceCount() if valid else 0, added))
    if not valid:
        return
    for g in range(provider.datasetGroupCount()):
        meta = provider.datasetGroupMetadata(QgsMeshDatasetIndex(g, 0))
        times = [provider.datasetMetadata(QgsMeshDatasetIndex(g, i)).time() for i in range(provider.datasetCount(g))]
        on_vertices = meta.dataType() == QgsMeshDatasetGroupMetadata.DataOnVertices
        print("GROUP %s %s %d %d %.6g %s" % (label, meta.name().replace(" ", "_"), on_vertices, not meta.isScalar(),
                                             meta.maximum(), ",".join("%.6f" % t for t in times)))


def main():
    app = QgsApplication([], False)
    app.initQgis()
    for arg in sys.argv[1:]:
        label, _, files = arg.partition("=")
        parts = files.split("+")
        report(label, parts[0], parts[1:])
    sys.stdout.flush()
    # exitQgis can crash at interpreter exit in headless runs; nothing is left to write.
    os._exit(0)


if __name__ == "__main__":
    main()
