/* Exported calls of the compute-kernel library libravlen_fvc.
 *
 * Every argument is passed by address: integers are signed 32-bit, reals single precision,
 * names NUL-terminated.  Text handed back is a fixed 1024-character field padded with blanks
 * and carrying no terminator.  Status arguments are 0 on success or one of the codes below.
 * Each call serves the device row of the calling OpenMP thread (0 to 7); the set-up calls
 * marked "row 0" return at once from any other thread.
 */
#ifndef RAVLEN_FVC_H
#define RAVLEN_FVC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden symbols; these declarations are its exported surface. */
#pragma GCC visibility push(default)

/* Status codes. */
enum {
  /* The status arguments are plain int32_t, so only the numbers cross the library boundary.
     Changing a value here means rebuilding the library and its callers together. */
  FVC_STATUS_OK = 0,
  FVC_STATUS_DRIVER = 3002,        /* a driver call of the GPU set-up failed */
  FVC_STATUS_HARDWARE = 3003,      /* thread or device count not supported */
  FVC_STATUS_NO_DEVICE = 3005,     /* requested device not among the usable ones */
  FVC_STATUS_DEVICE_MEMORY = 3018, /* device memory allocation failed */
  /* Several unrelated causes share this code, so a caller cannot tell from the number alone
     whether an option, a count, a field or the thread was at fault. */
  FVC_STATUS_OTHER = 3999          /* bad option or count, unregistered field, no device row */
};

/* Hardware options of fvcSetHardware. */
enum { FVC_HARDWARE_GPU = 1, FVC_HARDWARE_CPU = 2 };

/* Length of a message field returned by fvcGetMessage. */
enum { FVC_MESSAGE_LEN = 1024 };

/* ---- set-up, messages and end ------------------------------------------------------------ */

/* Row 0: library version; also queues the version banner. */
void fvcDLLVersion(int32_t* major, int32_t* minor, int32_t* patch);
/* Row 0: loads the CUDA driver and writes the number of usable GPUs (0 without a driver). */
void fvcCheckGPUs(int32_t* count);
/* Row 0: option 1 = GPU (count devices from deviceNumbers), 2 = CPU (count must be 1). */
void fvcSetHardware(const int32_t* option, const int32_t* count, const int32_t* deviceNumbers,
                    int32_t* status);
/* Row 0: 8 integer and 34 real model parameters, and the placeholders the caller passes for
 * absent real and double arrays. */
void fvcSetParams(const int32_t* integerBlock, const float* realBlock, const float* absentReal,
                  const double* absentDouble, int32_t* status);
/* Caller's row: scratch arrays for nc2 2D and nc3 3D cells; on the GPU path the device set-up. */
void fvcInitialiseGPU(const int32_t* nc2, const int32_t* nc3, int32_t* status);
/* Takes no input, so whatever it works on has to be state the library already holds from the
   set-up calls. Its outcome is reported through status alone. */
void fvcPreRun(int32_t* status);
/* Has neither argument nor return value, so a failure during clean-up cannot reach the caller
   through this call. */
void fvcFinalise(void);

/* Read the count and the messages on the same OpenMP thread, because messages belong to the
   caller's row. A count of 3 means calling fvcGetMessage with number 1, 2 and 3. The text field
   has no terminator, so a C caller that wants a string needs 1025 characters and must set the last
   one to NUL itself. */
void fvcGetMessageCount(int32_t* count);
/* Message number (1-based) of the caller's row into the 1024-character field text. */
void fvcGetMessage(const int32_t* number, char* text);
/* Message numbers and counts read before this call no longer apply after it; ask
   fvcGetMessageCount again. */
void fvcClearMessages(void);

/* ---- field registration, flags and transfers (GPU path only) ----------------------------- */

void fvcRegisterFieldI(const char* name, int32_t* hostArray, const uint64_t* byteCount, int32_t* status);
/* Logicals travel as int32_t, not as C bool, so this has the same signature as fvcRegisterFieldI
   and the compiler cannot notice a mix-up of the two. byteCount is the exception to the 32-bit
   rule for integers: it is an unsigned 64-bit number, and passing the address of an int32_t would
   make the callee read past it. */
void fvcRegisterFieldL(const char* name, int32_t* hostArray, const uint64_t* byteCount, int32_t* status);
/* The size is in bytes, not elements: a field of 6 values for each of 1000 cells needs 6 * 1000 *
   4 = 24000. */
void fvcRegisterFieldR(const char* name, float* hostArray, const uint64_t* byteCount, int32_t* status);
/* Doubles take 8 bytes each, so 1000 elements give a byteCount of 8000, twice that of a real field
   of the same length. */
void fvcRegisterFieldD(const char* name, double* hostArray, const uint64_t* byteCount, int32_t* status);
/* Neither name nor length is passed, so the host address is what identifies the field. Use the
   same pointer as at registration, not one into the middle of the array. */
void fvcFlagFieldHostModifiedI(int32_t* hostArray);
void fvcFlagFieldHostModifiedL(int32_t* hostArray);
void fvcFlagFieldHostModifiedR(float* hostArray);
void fvcFlagFieldHostModifiedD(double* hostArray);
/* As with the flag calls, the field is known by its host address. There is no status argument, so
   the caller gets no code back if the address was never registered. */
void fvcPushFieldI(int32_t* hostArray);
void fvcPushFieldL(int32_t* hostArray);
void fvcPushFieldR(float* hostArray);
void fvcPushFieldD(double* hostArray);
/* hostArray is the destination here, so host changes that have not been pushed can be lost when
   the field is pulled. */
void fvcPullFieldI(int32_t* hostArray);
void fvcPullFieldL(int32_t* hostArray);
void fvcPullFieldR(float* hostArray);
void fvcPullFieldD(double* hostArray);
/* With no argument to name a field, the set of fields has to come from the registrations the
   library keeps. */
void fvcPullAll(void);

/* ---- vector kernels: ranges first..last are 1-based and inclusive ------------------------ */

void fvcVectorSetI(int32_t* a, const int32_t* value, const int32_t* first, const int32_t* last);
/* Pass the start of the whole array, not the address of the first element to set. With first = 3
   and last = 5 the range covers three elements, a[2], a[3] and a[4] in C terms. */
void fvcVectorSetL(int32_t* a, const int32_t* value, const int32_t* first, const int32_t* last);
/* value is read through a pointer, so a C caller needs a variable to hold a constant such as 0.0f. */
void fvcVectorSetR(float* a, const float* value, const int32_t* first, const int32_t* last);
/* Meant for arrays that keep several components together per item. With stride 5, component 2 of
   item 3 is the 12th value, (3 - 1) * 5 + 2, or a[11] in C. */
void fvcVectorSetStrideR(float* a, const float* value, const int32_t* first, const int32_t* last,
                         const int32_t* component, const int32_t* stride);
/* One range serves both arrays, so element i of src goes to element i of dst. Use
   fvcVectorCopyStride when the two are laid out differently. */
void fvcVectorCopy(float* dst, const float* src, const int32_t* first, const int32_t* last);
/* Source and destination have their own component and stride, which lets a block of nu components
   move between arrays of different width. Starting component plus nu - 1 must not exceed the
   stride on either side, or the copy runs into the next item: stride 6 and component 4 leave room
   for nu up to 3. */
void fvcVectorCopyStride(float* dst, const float* src, const int32_t* first, const int32_t* last,
                         const int32_t* componentDst, const int32_t* componentSrc, const int32_t* nu,
                         const int32_t* strideDst, const int32_t* strideSrc);
/* factor comes after the range here, but before it in fvcVectorScaleInPlace. y is both input and
   output, so repeating the call adds the contribution again. */
void fvcVectorAddAppend(float* y, const float* x, const int32_t* first, const int32_t* last,
                        const float* factor);
/* The old values are lost, and a repeated call scales again: two calls with factor 0.5 leave a
   quarter of the original. */
void fvcVectorScaleInPlace(float* a, const float* factor, const int32_t* first, const int32_t* last);
/* lower stands before upper and both are float pointers, so swapped limits compile without a
   complaint. */
void fvcVectorBound(float* a, const float* lower, const float* upper, const int32_t* first,
                    const int32_t* last);
/* result: smallest index in first..last holding a NaN, 0 when none. */
void fvcVectorHasNaNs(const float* a, const int32_t* first, const int32_t* last, int32_t* result);
/* Logicals are packed into a float buffer, the same type fvcVectorPackR writes, so both kinds can
   share one exchange buffer. fvcVectorUnpackL has to read them back; they are not to be
   reinterpreted as integers. */
void fvcVectorPackL(float* packed, const int32_t* src, const int32_t* list, const int32_t* offset,
                    const int32_t* count);
/* list holds the positions to gather and offset says where in packed this field's part begins. The
   matching unpack call must use the same offset and count, or it reads another field's values. */
void fvcVectorPackR(float* packed, const float* src, const int32_t* list, const int32_t* offset,
                    const int32_t* count);
/* Turns the floats written by fvcVectorPackL back into logicals. Positions of dst that are not in
   list keep what they held. */
void fvcVectorUnpackL(int32_t* dst, const float* packed, const int32_t* list, const int32_t* offset,
                      const int32_t* count);
/* The list here is that of the receiving side. It needs the same order as the sender's list, since
   packed carries values but no indices. */
void fvcVectorUnpackR(float* dst, const float* packed, const int32_t* list, const int32_t* offset,
                      const int32_t* count);
/* Each list entry contributes nu values, so the buffer part grows to nu * count floats: nu = 4 and
   count = 25 take 100. nu precedes count and both have the same type, so a swap goes unnoticed by
   the compiler. */
void fvcVectorPackRNU(float* packed, const float* src, const int32_t* list, const int32_t* offset,
                      const int32_t* nu, const int32_t* count);
/* Mirror of fvcVectorPackRNU. Use the same nu as when packing, because a different one shifts
   every value after the first entry. */
void fvcVectorUnpackRNU(float* dst, const float* packed, const int32_t* list, const int32_t* offset,
                        const int32_t* nu, const int32_t* count);

/* ---- node kernels: weighted means of the surrounding cells ------------------------------- */

void fvcNodeSetu(float* nodeU, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                 const float* weights, const float* cellU, const int32_t* nu, const int32_t* nNodes);
/* Reads both cellU and cellUprim, so fvcCellCalcUprim must have brought Uprim up to date with U
   before the node values are formed. */
void fvcNodeSetuprim(float* nodeUprim, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                     const float* weights, const float* cellU, const float* cellUprim, const int32_t* nu,
                     const int32_t* nNodes);
/* Bed level is one value per node, which is why there is no nu. For two cells at 2.0 and 4.0 with
   weights 0.25 and 0.75 the mean is 0.5 + 3.0 = 3.5. */
void fvcNodeUpdateBathy(float* nodeZb, const int32_t* ptr, const int32_t* NVC, const int32_t* idx,
                        const float* weights, const float* cellZb, const int32_t* nNodes);

/* ---- domain kernels: time-step statistics and bound checks ------------------------------- */

void fvcDomainCFLStats1(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayerFace,
                        const float* dtA, const float* dtB, const int32_t* aux, const int32_t* nFaces,
                        const int32_t* slot, const float* dt, float* minDt);
/* dtSum is double because it keeps growing over a run. In single precision a sum of ten million
   has a spacing of 1, so a step of 0.1 would vanish when added. dt is an input, while minDt is
   handed back. */
void fvcDomainCFLStats2(float* dtMin, double* dtSum, const int32_t* NL, const int32_t* firstLayer,
                        const float* dtInterfaces, const int32_t* nu, const int32_t* nColumns,
                        const float* dt, float* minDt);
/* The state is const, so this reports and corrects nothing; first is its sole output. It reads
   uprim, which must have been refreshed after the last change of U. */
void fvcDomainChkBnds1(const float* uprim, const int32_t* list, const int32_t* stat, const int32_t* stride,
                       const int32_t* n, const float* surfaceLimit, const float* speedLimit, int32_t* first);
/* Same selection arguments as fvcDomainChkBnds1, but checked against the level array zTop instead
   of two limits. */
void fvcDomainChkBnds2(const float* uprim, const int32_t* list, const int32_t* stat, const int32_t* stride,
                       const int32_t* n, const float* zTop, int32_t* first);

/* ---- cell kernels: U, F, S, Uprim hold nu values per 3D cell; logicals 0 false ----------- */

void fvcCellUpdatedZSigma(float* dZ, const int32_t* idx2, const int32_t* idx3, const float* U,
                          const float* layerDz, const int32_t* first, const int32_t* last, const int32_t* nu);
/* Unlike the sigma version this needs the bed level and the number of layers of each column, as
   fixed levels cut the bed at different layers from column to column. */
void fvcCellUpdatedZCoord(float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3, const float* U,
                          const float* Zb, const float* layerZ, const float* layerDz, const int32_t* nsig,
                          const int32_t* first, const int32_t* last, const int32_t* nu);
/* faceStat is only read, so the face flags have to be set before the cells are classified from
   them. */
void fvcCellStat1(int32_t* stat, const float* U, const int32_t* NL, const int32_t* idx3, const int32_t* NV,
                  const int32_t* faces, const int32_t* active, const int32_t* faceStat, const int32_t* nu,
                  const int32_t* count);
/* Sees neither U nor the faces, so anything that depends on water depth or neighbours has to be in
   stat already when this runs. */
void fvcCellStat2(int32_t* stat, const int32_t* active, const float* precip, const int32_t* count);
/* First step of the drying chain. It sums the face fluxes into F and hands back rt and adjust: rt
   is an input of fvcFaceDryingFluxAdjust and adjust of fvcCellDryingFluxAdjust. FL and FR already
   include the face length, so it must not be applied again. */
void fvcCellSpaceint(float* F, float* rt, int32_t* adjust, const int32_t* idx2, int32_t* stat,
                     const int32_t* faces, const int32_t* adjCells, const float* Fsign, const float* dZ,
                     const float* A, const float* FL, const float* FR, const int32_t* nu, const int32_t* count,
                     const float* dt, const int32_t* check);
/* Last step of the drying chain: F is redone for the cells marked in adjust. It must follow
   fvcFaceDryingFluxAdjust, which changes FL and FR; run earlier, it would use the old fluxes and F
   would no longer agree with the faces. */
void fvcCellDryingFluxAdjust(float* F, const int32_t* adjust, const int32_t* idx2, const int32_t* faces,
                             const float* Fsign, const float* A, const float* FL, const float* FR,
                             const int32_t* nu, const int32_t* count);
/* result (and the return value): smallest cell or column that would run dry, 0 when none. */
int32_t fvcCellTimeintDepth2D(float* dh, float* carry, const int32_t* stat, const float* U, const float* F,
                              const float* S, const int32_t* nu, const int32_t* count, const float* dt,
                              int32_t* result);
/* Works by column and leaves U and F untouched, so a caller can look at result before going on to
   fvcCellTimeint3D, which takes dh as input. Cell and column numbers start at 1, which leaves 0
   free to mean none. carry must survive from one step to the next. */
int32_t fvcCellTimeintDepth3D(float* dh, float* carry, const int32_t* NL, const int32_t* idx3,
                              const int32_t* stat, const float* U, const float* F, const float* S,
                              const int32_t* nu, const int32_t* count, const float* dt, int32_t* result);
/* carry (nu, count; and (nu, nc3) of fvcCellTimeint3D): what the single-precision scalars (rows 4 to
 * nu) could not take in earlier steps, updated in place. */
void fvcCellTimeint2D(float* U, float* dZ, float* carry, const int32_t* stat, const float* F, const float* S,
                      const float* Sf, const float* dh, const int32_t* nu, const int32_t* count, const float* dt);
/* Changes U in place and reports nothing. Scalars start at component 4, so with nu = 3 there are
   none to check. */
void fvcCellTimeintCheckScalar(float* U, const float* dh, const int32_t* idx2, const int32_t* nu,
                               const int32_t* count);
/* U is const here and Uprim is not updated by the time integration calls, so Uprim stays one step
   behind until this is called. Node means, gradients and the bound checks read Uprim. */
void fvcCellCalcUprim(float* Uprim, const int32_t* idx2, const int32_t* idx3, const int32_t* stat, const float* U,
                      const float* Zb, const int32_t* nu, const int32_t* count);

/* ---- face kernels: states and fluxes hold nu values per face, n and CFL_dt two ----------- */

/* nu is not read: the face thicknesses come from the cells' layer thicknesses. */
void fvcFaceUpdatedZ(float* dZ, const int32_t* NL, const int32_t* idx3, const int32_t* cell, const float* cellDz,
                     const int32_t* nu, const int32_t* nf2);
/* There is no cell index among the arguments, so Zb has to be arranged by face already, as
   fvcFaceUpdateBathy writes it. */
void fvcFaceUpdatedZb2D(float* dZb, const float* Zb, const int32_t* count);
/* Fills the left and right states from the two cells of each face. With nu = 4, face 3 starts at
   zero-based position (3 - 1) * 4 = 8 in UL, but at (3 - 1) * 2 = 4 in n. */
void fvcFaceSetuStep1(float* UL, float* UR, const int32_t* cell, const float* n, const float* cellU, const int32_t* nu,
                      const int32_t* nf);
/* Needs the UL and UR written by fvcFaceSetuStep1 and the face bed levels, so both must be current
   before this call. */
void fvcFaceSetuStep3(float* ULp, float* URp, const int32_t* idx2, const float* UL, const float* UR, const float* Zb,
                      const int32_t* nu, const int32_t* nf);
/* Classifies faces from UL and UR, so it follows the step that sets them. The flux kernels take
   stat as input and would otherwise act on the flags of an earlier state. */
void fvcFaceStat(int32_t* stat, const int32_t* idx2, const int32_t* bcstat, const float* UL, const float* UR,
                 const int32_t* nu, const int32_t* nf);
/* Total fluxes times face length; Fv holds components 2..nu of each face. */
void fvcFaceFluxTotal1(float* FL, float* FR, const float* L, const float* FiL, const float* FiR, const int32_t* nu,
                       const int32_t* count);
/* Fv has one value fewer per face than the other flux arrays, since component 1 has no viscous
   part. With nu = 5, component 2 of face 3 is Fv[(3 - 1) * 4 + 0] = Fv[8] but FL[(3 - 1) * 5 + 1]
   = FL[11]. */
void fvcFaceFluxTotal2(float* FL, float* FR, const float* L, const float* FiL, const float* FiR, const float* Fv,
                       const int32_t* nu, const int32_t* count);
/* Fluxes come out per unit of face length; fvcFaceFluxTotal1 or fvcFaceFluxTotal2 multiplies by
   the length afterwards. Left and right fluxes are kept apart because bed steps and pressure terms
   can differ between the two sides of a face. */
void fvcFluxExternalInviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL, const float* stateR,
                             const float* UL, const float* UR, const float* n, const float* dZb, const float* dP,
                             const float* CFL_dx, const int32_t* stat, const int32_t* nu, const int32_t* nf);

/* ---- face kernels: layer geometry, gradients, pressure, mode split, drying, corrections ---------- */

/* Layouts as for the face kernels above; gradients hold x, y per component per face, Fv nu - 1
 * per face (components 2..nu), FiL_star three per face.  fvcFaceUpdatedZb3DSigma takes the
 * sigma fractions of the layers (surface first).  fvcFaceIntInviscidFlux: result is the smallest
 * face whose integrated outflow exceeds 0.9 depth CFL_dx, 0 when none; fvcFaceTransportModeFluxUpdate
 * hands back in dt the step the deep faces allow.  Optional arrays (FiL_star/FiR_star of the drying
 * adjustment, Fv and the per-face array of the structure fluxes) may be the absent-array placeholder. */
void fvcFaceUpdatedZb3DFixed(float* dZb, const int32_t* idx2, const int32_t* cell, const float* Zb,
                             const int32_t* nf3);
/* Needs no layer counts or thicknesses of its own, because the same fractions apply in every
   column. The version for z-coordinate layers takes NL and dZ for that reason. */
void fvcFaceUpdatedZb3DSigma(float* dZb, const int32_t* idx2, const int32_t* idx3, const float* Zb,
                             const float* layerDz, const int32_t* nf3);
void fvcFaceUpdatedZb3DZCoord(float* dZb, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                              const float* Zb, const float* dZ, const int32_t* nf3, const int32_t* s,
                              const float* zs, const float* r);
void fvcFaceRotate(float* first, float* second, const float* ptL, const float* ptR, const int32_t* nu,
                   const int32_t* count, const float* s);
/* Counterpart of fvcFaceSetuStep1 for reconstructed values. cellUk comes from one of the
   fvcCellReconstruct kernels, which must have run on the present U. */
void fvcFaceSetukStep1(float* ULk, float* URk, const int32_t* edge, const int32_t* cell, const float* n,
                       const float* cellUk, const int32_t* nu, const int32_t* nf);
/* Carries cell bed levels to the faces. The fvcFaceUpdatedZb kernels read this Zb, so they must be
   run again after the bed has changed. */
void fvcFaceUpdateBathy(float* Zb, const int32_t* idx3, const int32_t* cell, const int32_t* cellIdx2,
                        const float* cellZb, const int32_t* nf2);
/* Each face takes 2 * nu values. With nu = 4, component 3 of face 2 has its x part at zero-based
   (2 - 1) * 8 + (3 - 1) * 2 = 12 and its y part at 13. */
void fvcFaceGradU(float* gradU, const int32_t* vert, const float* nodeU, const float* nodeUprim,
                  const float* UL, const float* UR, const float* ULp, const float* URp, const float* wts,
                  const int32_t* nu, const int32_t* nf);
/* Reads just the primitive values, so fvcNodeSetuprim and fvcFaceSetuStep3 have to come first. The
   result is an input of fvcFluxViscous and of the Smagorinsky kernels. */
void fvcFaceGradUp(float* gradUp, const int32_t* vert, const float* nodeUprim, const float* ULp,
                   const float* URp, const float* wts, const int32_t* nu, const int32_t* nf);
/* Holds one x, y pair per 2D face and no component dimension. nodeZb must come from a call of
   fvcNodeUpdateBathy made after the last bed change. */
void fvcFaceGradZb(float* gradZb, const int32_t* idx3, const int32_t* vert, const float* Zb, const float* wts,
                   const int32_t* nodeIdx2, const float* nodeZb, const int32_t* nf2);
/* Collapses layers to one value per 2D face: layers of 1.5, 0.5 and 0.25 give 2.25. source is
   indexed by 3D face and target by 2D face, so the two differ in length. */
void fvcFaceDepthSum(float* target, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                     const float* source, const int32_t* nf2);
/* Two widths are in play. With nuExt = 3 and nu = 6, extFv has 2 values per 2D face and Fv has 5
   per 3D face. nuExt comes before nu and a swap would compile. */
void fvcFaceDepthSumFv(float* extFv, float* extPe, const int32_t* NL, const int32_t* idx3,
                       const int32_t* stat, const float* Fv, const float* Pe, const int32_t* nuExt,
                       const int32_t* nu, const int32_t* nf2);
/* Has no density argument, which sets it apart from the baroclinic version. It loops over nf3
   faces, where the other one takes nf2. */
void fvcFacePressureNonBaroclinic(float* dP, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                                  const int32_t* incldP, const int32_t* cell, const float* dZ,
                                  const float* mslp, const int32_t* cellIdx2, const int32_t* nu,
                                  const int32_t* nf3, const int32_t* nc3);
/* sigma is the density anomaly, so one of the fvcWater kernels must have run on the present state.
   The count is of 2D faces, since pressure builds up down a column and its layers must be handled
   together. */
void fvcFacePressureBaroclinic(float* dP, const int32_t* NL, const int32_t* idx3, const int32_t* stat,
                               const int32_t* incldP, const int32_t* cell, const float* dZ, const float* dZb,
                               const float* UL, const float* UR, const float* mslp, const int32_t* cellIdx2,
                               const float* sigma, const int32_t* nu, const int32_t* nf2, const int32_t* nc3);
/* Adds up flux over the sub-steps. The reported limit is a volume per length: depth 2 and CFL_dx
   10 allow 0.9 * 2 * 10 = 18, so an integrated outflow of 18.5 is reported and 17 is not. */
void fvcFaceIntInviscidFlux(float* FiLs, float* FiRs, const float* FiL, const float* FiR, const float* UL,
                            const float* UR, const float* CFL_dx, const int32_t* nu, const int32_t* count,
                            const float* dt, int32_t* result);
/* Turns the integrals built by fvcFaceIntInviscidFlux back into a mean flux, so it belongs after
   the last sub-step. The integrals are const here and keep their values, so they need resetting
   before the next round. */
void fvcFaceAvgInviscidFlux(float* FiL, float* FiR, const float* FiLs, const float* FiRs, const int32_t* nu,
                            const int32_t* count, const float* T);
/* Returns no CFL_dt, so changes made here to FiL and FiR are not reflected in the step limit of
   the flux kernels. */
void fvcFaceStokesFlux(float* FiL, float* FiR, const float* UL, const float* UR, const float* Fwave,
                       const int32_t* nu, const int32_t* count);
/* Covers the nf2 2D faces and reaches the layered flux arrays through idx3. The weir state and
   crest level are inputs and must be set beforehand. */
void fvcFaceAutoweirFlux(float* FiL, float* FiR, const int32_t* idx3, const float* Zb, const float* UL,
                         const float* UR, const int32_t* awStat, const float* awZb, const int32_t* nu,
                         const int32_t* nf2);
/* Reads Pe_dt, the step limit written by fvcFluxViscous, and changes Fv in place. Call it before
   fvcFaceScalarViscousFluxLimit2, which alters Pe_dt. */
void fvcFaceScalarViscousFluxLimit1(float* Fv, const float* Pe_dt, const int32_t* nu, const int32_t* count,
                                    const float* dt);
/* Changes the limit itself and does not touch Fv, so on its own it would leave the fluxes as they
   were. */
void fvcFaceScalarViscousFluxLimit2(float* Pe_dt, const int32_t* count, const float* dt);
/* Middle step of the drying chain: reads rt from fvcCellSpaceint and changes up to six flux arrays
   together, so that total, inviscid and integrated fluxes stay consistent. The star arrays hold
   three values per face, not nu. */
void fvcFaceDryingFluxAdjust(float* FL, float* FR, float* FiL, float* FiR, float* FiLs, float* FiRs,
                             const int32_t* cellFaces, const float* rt, const float* Fsign, const float* UL,
                             const float* UR, const float* dZ, const float* L, const int32_t* nu,
                             const int32_t* count, const float* dt, const int32_t* layered);
/* dt is input and output. Read it again after the call, because steps that follow with the old
   value could exceed what the deep faces allow. */
void fvcFaceTransportModeFluxUpdate(float* FiL, float* FiR, float* CFL_dt, const float* UL, const float* UR,
                                    const float* dZ, const float* CFL_dx, const float* Q, const int32_t* nu,
                                    const int32_t* count, float* dt);
/* Takes the layer thickness dZ where the external version takes UL and UR; the other arguments
   match it in meaning and order. */
void fvcFluxInternalInviscid(float* FiL, float* FiR, float* CFL_dt, const float* stateL, const float* stateR,
                             const float* dZ, const float* n, const float* dZb, const float* dP,
                             const float* CFL_dx, const int32_t* stat, const int32_t* nu, const int32_t* nf);
void fvcFluxScalarInviscid(float* FiL, float* FiR, const float* stateL, const float* stateR,
                           const int32_t* nu, const int32_t* nf);
/* Alternative to fvcFluxScalarInviscid with Fwave and factor put in before the counts. Neither
   returns a step limit. */
void fvcFluxScalarInviscidStokes(float* FiL, float* FiR, const float* stateL, const float* stateR,
                                 const float* Fwave, const float* factor, const int32_t* nu,
                                 const int32_t* nf);
/* Needs gradUp from fvcFaceGradUp, and Dv and Ds from the turbulence kernels, all of the same
   state. Fv starts at component 2; Pe_dt is the limit used by the two scalar limiters. */
void fvcFluxViscous(float* Fv, float* Pe_dt, const float* UL, const float* UR, const float* gradUp,
                    const float* dZ, const float* n, const float* Dv, const float* Ds, const float* CFL_dx,
                    const float* Lsmag, const int32_t* stat, const int32_t* nu, const int32_t* nf);
/* Target arrays come first but the source stride comes before the target stride. Both strides are
   int32_t pointers, so writing them in the order of the arrays compiles and picks wrong
   components. */
void fvcFaceCorrectInternalMode1(float* tFiL, float* tFiR, const float* sFiL, const float* sFiR,
                                 const int32_t* sStride, const int32_t* tStride, const int32_t* count);
/* Brings layered fluxes into line with the 2D external mode. extFiL and extFiR hold nuExt values
   per 2D face, FiL and FiR nu values per 3D face. */
void fvcFaceCorrectInternalMode2(float* FiL, float* FiR, const int32_t* NL, const int32_t* idx3,
                                 const int32_t* cell, const float* dZ, const float* extFiL,
                                 const float* extFiR, const int32_t* nuExt, const int32_t* nu,
                                 const int32_t* nf2);
void fvcFaceCorrectInternalMode3(float* FiL, float* FiR, const int32_t* colFlag, const int32_t* colMap,
                                 const int32_t* cell, const float* UL, const float* UR, const int32_t* nu,
                                 const int32_t* count);
/* The optional arrays are told apart by address, so a left-out one must be the very placeholder
   given to fvcSetParams, which therefore has to be called first. */
void fvcFaceStructflux(float* FiA, float* FiB, float* TA, float* TB, float* Fv, float* perFace,
                       const int32_t* idx3, const float* UL, const float* UR, const float* dZ, const float* L,
                       const int32_t* sFaces, const int32_t* sNL, const float* sQ, const float* FA,
                       const float* FB, const int32_t* nu, const int32_t* stride, const int32_t* count,
                       const int32_t* side, const int32_t* momentum, const int32_t* single);

/* ---- source kernels: drag, Coriolis, waves, scalar and sediment sources, relaxation -------------- */

void fvcSourceBotDragMann(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                          const float* botRough, const float* dZ, const int32_t* nu, const int32_t* nc2);
/* Same signature as fvcSourceBotDragMann, but botRough means another roughness measure, so calling
   the wrong one compiles and gives wrong drag. NL is needed to find the bed layer: a column
   starting at cell 10 with 4 layers has its bed cell at 13. */
void fvcSourceBotDragKs(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                        const float* botRough, const float* dZ, const int32_t* nu, const int32_t* nc2);
/* Takes a double array in place of the real botRough, so a mix-up with the other two bed drag
   kernels is caught by the compiler. */
void fvcSourceBotDragBio(float* Sf, float* utau_b, const int32_t* NL, const int32_t* idx3, const float* U,
                         const double* biodrag, const float* dZ, const int32_t* nu, const int32_t* nc2);
/* Needs no NL, because layers are numbered from the surface and the first cell of a column is the
   one the surface stress acts on. The result goes to S, not to Sf as for bed drag. */
void fvcSourceSurfDragKs(float* S, float* utau_s, const int32_t* idx3, const float* U, const float* surfRough,
                         const float* dZ, const int32_t* nu, const int32_t* nc2);
/* No Coriolis coefficient is passed, so it has to come from the library's own state.
   fvcSourceCoriolisSph takes it per 2D cell instead. */
void fvcSourceCoriolis(float* S, const float* U, const float* dZ, const int32_t* nu, const int32_t* nc3);
void fvcSourceCoriolisSph(float* S, const int32_t* idx2, const float* U, const float* dZ, const float* fcor,
                          const int32_t* nu, const int32_t* nc3);
void fvcSourceWaveStress(float* S, const int32_t* idx2, const float* U, const float* dZ, const float* wave,
                         const int32_t* nu, const int32_t* nc3);
/* Depends on dt, so S is valid for that step alone and must be worked out again when the step
   changes. */
void fvcSourceScalarSettlingDecay2D(float* S, const float* U, const float* ws, const float* Kd,
                                    const int32_t* nu, const int32_t* nc2, const float* dt);
/* Ukz must have been filled by one of the vertical reconstruction kernels first. */
void fvcSourceScalarSettlingDecay3D(float* S, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                    const float* U, const float* Ukz, const float* ws, const float* Kd,
                                    const float* dZ, const int32_t* nu, const int32_t* nc3, const float* dt);
void fvcSourceWaterAge(float* S, const float* U, const float* dZ, const int32_t* waterAge, const float* rate,
                       const int32_t* nu, const int32_t* count);
/* Has two outputs: S for the water and Sb for the bed, which describe the same exchange and should
   be used together. */
void fvcSourceSettlingPickup2D(float* S, float* Sb, const float* U, const float* ws, const float* depfactor,
                               const float* pickup, const int32_t* nu, const int32_t* nc2, const float* dt);
/* Loops over nc2 columns and finds the bed layer through idx3 and NL, since settling onto and
   pickup from the bed concern that layer. */
void fvcSourceSettlingPickup3D(float* S, float* Sb, const int32_t* NL, const int32_t* idx3, const float* U,
                               const float* ws, const float* depfactor, const float* pickup, const float* dZ,
                               const int32_t* nu, const int32_t* nc2, const float* dt);
/* count is the length of the list cols, not the number of cells in the model. */
void fvcSourceStruct2D(float* S, const int32_t* NL, const int32_t* idx3, const float* U, const float* dZ,
                       const int32_t* cols, const float* Q, const int32_t* nu, const int32_t* count);
void fvcSourceStruct3D(float* S, const int32_t* NL, const int32_t* idx3, const int32_t* cols, const float* Q,
                       const int32_t* nu, const int32_t* count);
/* Reads U and Uprim together, so they must belong to the same time level. */
void fvcSourceUPrimRelax(float* S, const int32_t* idx2, const int32_t* idx3, const float* U,
                         const float* Uprim, const float* target, const float* dZ, const float* relaxDt,
                         const float* relaxStat, const int32_t* nu, const int32_t* nc3);

/* ---- layered cell kernels: layer faces t + c - 1 (surface) .. t + c - 1 + NL(c) (bed) of column c
 * with first layer cell t; FiV nu values per face, FvV and Nu nu - 1 (components 2..nu).  The
 * layer arrays of fvcCellTransportModeUpdate may be the absent-array placeholder in a run
 * without layers. ------------------------------------------------------------------------------ */
void fvcCellTimeint3D(float* U, float* dZ, float* carry, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                      const int32_t* stat, const float* F, const float* S, const float* Sf, const float* dh,
                      const float* Zb, const float* FiV, const float* Nu, const float* FvV, const float* layerZ,
                      const float* layerDz, const int32_t* nu, const int32_t* nc2, const int32_t* nc3,
                      const int32_t* nsig, const float* dt);
/* U and dZ change in place and together. Without layers, the layer arrays must be the placeholder
   registered through fvcSetParams. */
void fvcCellTransportModeUpdate(float* U, float* dZ, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                const float* A, const float* B, const float* Zb, const float* layerZ,
                                const float* layerDz, const int32_t* nu, const int32_t* ncomp, const int32_t* nc3,
                                const int32_t* nsig, const float* x);
/* A column has one more face than it has cells, hence the shift by c - 1. Column 3 with first cell
   7 and 2 layers uses faces 9, 10 and 11; with nu = 4, face 9 starts at zero-based 32 in FiV. */
void fvcCellVertFlux1(float* FiV, float* cflDt, float* Wprim, const int32_t* NL, const int32_t* idx3,
                      const float* dh, const float* dZ, const float* U, const float* F, const float* S,
                      const float* Ukz, const int32_t* nu, const int32_t* count, const int32_t* nsig,
                      const float* dt);
/* Nu must be final before this call: the mixing kernel, then fvcCellViscSedFactor, then
   fvcCellViscBound. FvV and Nu start at component 2. */
void fvcCellVertFlux2(float* FvV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3, const float* dh,
                      const float* dZ, const float* U, const float* Uprim, const float* Nu, const int32_t* nu,
                      const int32_t* count);
/* Changes FiV and reads FvV, so it follows both fvcCellVertFlux1 and fvcCellVertFlux2. */
void fvcCellVertFluxSed(float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3, const float* dh,
                        const float* dZ, const float* U, const float* ws, const float* depfactor, const float* FvV,
                        const int32_t* nu, const int32_t* count, const float* dt);
/* Needs FiV and FvV already filled, like the sediment version, and also the interface values Ukz. */
void fvcCellVertFluxScalar(float* FiV, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                           const float* dh, const float* dZ, const float* U, const float* Ukz, const float* ws,
                           const float* FvV, const int32_t* nu, const int32_t* count, const float* dt);
void fvcCellReconstructLCD(float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                           const int32_t* reconstructStat, const int32_t* NV, const int32_t* faces, const float* U,
                           const float* Uprim, const float* Fsign, const float* Zb, const float* r,
                           const float* gradWts, const float* UL, const float* UR, const float* ULp,
                           const float* URp, const float* faceGradU, const float* faceGradUp, const int32_t* faceVert,
                           const float* nodeU, const float* nodeUprim, const int32_t* bedSlope, const int32_t* nu, const int32_t* count);
/* Takes no gradWts, unlike fvcCellReconstructLCD. Both write the same Uk and gradU, so one of them
   is chosen per step. */
void fvcCellReconstructMLG(float* Uk, float* gradU, const int32_t* idx2, const int32_t* idx3, const int32_t* stat,
                           const int32_t* reconstructStat, const int32_t* NV, const int32_t* faces, const float* U,
                           const float* Uprim, const float* Fsign, const float* Zb, const float* r, const float* UL,
                           const float* UR, const float* ULp, const float* URp, const float* faceGradU,
                           const float* faceGradUp, const int32_t* faceVert, const float* nodeU,
                           const float* nodeUprim, const int32_t* bedSlope, const int32_t* nu, const int32_t* count);
/* Gets no layer counts or thicknesses, so it cannot look at neighbours: the interface values come
   from the cell's own value. */
void fvcCellReconstructVerticalFirstOrder(float* Ukz, const float* U, const int32_t* nu, const int32_t* count);
/* Uses thicknesses and neighbouring layers with a limiter, so that the interface values add no new
   extremes to the profile. */
void fvcCellReconstructVerticalTVD(float* Ukz, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                                   const float* dZ, const float* U, const int32_t* nu, const int32_t* count);
/* Copies from a layout of nu values per cell to one of nue. With nu = 6 and nue = 3, cell 4 is
   read from zero-based 18 and written at 9. */
void fvcCellResetExternalMode2D(float* eU, float* edZ, float* eS, float* eSf, int32_t* estat, const float* U,
                                const float* dZ, const float* S, const float* Sf, const int32_t* stat,
                                const int32_t* idx2, const int32_t* idx3, const int32_t* nue, const int32_t* nu,
                                const int32_t* count);
/* First half of the layered reset: fills the external state by column. It has no eSf argument, as
   the external bed drag is worked out from the new state in between. */
void fvcCellResetExternalMode3DA(int32_t* estat, float* edZ, float* eU, float* eS, const int32_t* NL,
                                 const int32_t* idx3, const int32_t* stat, const float* dZ, const float* U,
                                 const float* S, const int32_t* nue, const int32_t* nu, const int32_t* count);
/* Second half: reads eU from part A and eSf from the external bed drag, then corrects eS. Out of
   order, it would correct with drag of the previous state. */
void fvcCellResetExternalMode3DB(float* eS, const int32_t* NL, const int32_t* idx3, const float* eU,
                                 const float* eSf, const float* dZ, const float* U, const float* Sf,
                                 const int32_t* nue, const int32_t* nu, const int32_t* count);
/* Builds on faceGradZb from fvcFaceGradZb, so it must be repeated after a bed change. */
void fvcCellGradZb(float* gradZb, const int32_t* active, const int32_t* NV, const int32_t* idx3,
                   const int32_t* adjCells, const int32_t* faces, const float* gradWts, const int32_t* faceIdx2,
                   const float* faceGradZb, const int32_t* count);
/* Changes Nu in place, so it comes after the mixing kernel and before fvcCellViscBound, which
   would otherwise limit values that are still to change. */
void fvcCellViscSedFactor(float* Nu, const int32_t* NL, const int32_t* idx2, const int32_t* idx3,
                          const float* U, const float* beta, const float* diffactor, const int32_t* nu,
                          const int32_t* count);
void fvcCellViscBound(float* Nu, const int32_t* idx2, const int32_t* idx3, const float* viscLimits,
                      const float* diffLimits, const int32_t* nu, const int32_t* count);
void fvcCellExternalTransportUpdate(float* Nu, const float* A, const float* B, const int32_t* n,
                                    const int32_t* count, const float* x);
void fvcCellBCGlobalSourceBC1(float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
                              const int32_t* idx3, const float* source, const int32_t* k, const int32_t* nu,
                              const int32_t* count);
void fvcCellBCGlobalSourceBC2(float* S, int32_t* applied, const int32_t* active, const int32_t* NL,
                              const int32_t* idx3, const float* C, const float* Q, const int32_t* k,
                              const int32_t* nu, const int32_t* count);

/* ---- equation of state: density anomaly (rho - rho0) / rho0; isal, itemp 1-based components,
 * 0 when not simulated ------------------------------------------------------------------------ */
void fvcWater1(float* sigma, const float* U, const int32_t* stride, const int32_t* n, const int32_t* index);
/* isal and itemp are 1-based. With stride 6 and isal = 4, the salinity of cell 2 is U[(2 - 1) * 6
   + 3] = U[9]. With rho0 at 1000, a density of 1025 gives an anomaly of 0.025. */
void fvcWater2345(float* sigma, const float* U, const int32_t* stride, const int32_t* n, const int32_t* isal,
                  const int32_t* itemp);
/* Works by column and needs dZ, as these equations depend on pressure and so on the water above
   each layer. */
void fvcWater6789(float* sigma, const int32_t* NL, const int32_t* firstLayer, const float* U, const float* dZ,
                  const int32_t* stride, const int32_t* nColumns, const int32_t* isal, const int32_t* itemp);
/* Takes the grain densities rhos and updates sigma for suspended load, so it follows the call that
   sets the water density. */
void fvcWaterSed(float* sigma, const float* U, const float* rhos, const int32_t* stride, const int32_t* n);

/* ---- turbulence: face viscosity and diffusivity, shear, buoyancy and vertical mixing -------- */
void fvcTurbulenceSmagv(float* Dv, const float* gradUp, const float* Lsmag, const float* DvCoef,
                        const float* DvLimits, const int32_t* idx2, const int32_t* nu, const int32_t* count);
void fvcTurbulenceSmags(float* Ds, const float* gradUp, const float* Lsmag, const float* DsCoef,
                        const float* DsLimits, const int32_t* idx2, const int32_t* nu, const int32_t* count);
void fvcTurbulenceSmagvSubdepth(float* Dv, const float* UL, const float* UR, const float* gradUp,
                                const float* Lsmag, const float* DvCoef, const float* DvLimits,
                                const int32_t* idx2, const int32_t* nu, const int32_t* count);
void fvcTurbulenceSmagsSubdepth(float* Ds, const float* UL, const float* UR, const float* gradUp,
                                const float* Lsmag, const float* DsCoef, const float* DsLimits,
                                const int32_t* idx2, const int32_t* nu, const int32_t* count);
/* idx3 comes before NL here, but after it in fvcTurbulenceElder. Both are const int32_t pointers,
   so the wrong order compiles. */
void fvcTurbulenceWuhu(float* Dv, const int32_t* idx3, const int32_t* NL, const float* UL, const float* UR,
                       const float* dZ, const float* botRough, const float* DvCoef, const float* DvLimits,
                       const int32_t* nu, const int32_t* count);
void fvcTurbulenceElder(float* Ds, const float* UL, const float* UR, const float* dZ, const float* botRough,
                        const float* DsCoef, const float* DsLimits, const int32_t* NL, const int32_t* idx3,
                        const int32_t* nu, const int32_t* count);
void fvcTurbulenceWarmup(float* Ds, const float* CFLdx, const int32_t* count, const float* k);
/* Brings the two halves of the stability measure together: spf2 from fvcTurbulenceShear and bvf2
   from fvcTurbulenceStratification. Both must be computed for the present state first, as must the
   friction velocities from the drag kernels. */
void fvcTurbulenceVertMixParametric(float* Nu, const int32_t* NL, const int32_t* idx3, const float* U,
                                    const float* dZ, const float* spf2, const float* bvf2, const float* utauS,
                                    const float* utauB, const int32_t* nu, const int32_t* count,
                                    const int32_t* jsal, const int32_t* jtemp);
/* Works on velocity differences between layers, so Uprim must be current. spf2 is an input of
   fvcTurbulenceVertMixParametric. */
void fvcTurbulenceShear(float* spf2, const float* Uprim, const float* dZ, const int32_t* NL, const int32_t* idx2,
                        const int32_t* idx3, const int32_t* nu, const int32_t* count);
/* Needs sigma from the density kernels, including the sediment part where it is used; bvf2
   computed earlier would miss that share of the stratification. */
void fvcTurbulenceStratification(float* bvf2, const float* sigma, const float* dZ, const int32_t* NL,
                                 const int32_t* idx2, const int32_t* idx3, const int32_t* count);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* RAVLEN_FVC_H */
